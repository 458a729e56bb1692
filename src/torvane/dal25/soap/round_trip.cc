/*
 * Carries one SOAP call from request record to response record. RoundTrip gathers the header,
 * encodes the envelope and hands Do a handler that decodes the reply into the caller's record. Do
 * sends the request and, with insecure cookies on, stores the reply's cookies before it runs the
 * handler.
 */
#include <chrono>

#include "base/gofmt/quote.h"
#include "base/http/client/cookie_jar.h"
#include "base/io/io.h"
#include "torvane/dal25/soap/call_context.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/errors.h"

namespace peldor::torvane::dal25::soap {
namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The request's bytes: the declaration, then the envelope as the signer or the encoder writes
// it, in one buffer that the request then owns.
base::Result<std::string> RequestBody(Envelope& env) {
  std::string body(kXmlDeclaration);
  // A signer can only come from the envelope's header, so an envelope without one goes straight to
  // the encoder.
  std::shared_ptr<Signer> signer = env.Header ? env.Header->Signer() : nullptr;
  if (signer) {
    auto [signed_envelope, err] = signer->Sign(env);
    if (err) return {"", err};
    body += signed_envelope;
    return {std::move(body), {}};
  }
  base::io::StringWriter out(body);
  xml::Encoder encoder(out);
  if (base::Error err = encoder.Encode(env)) return {"", err};
  return {std::move(body), {}};
}

}  // namespace

base::Error Client::RoundTrip(const base::Context& ctx, HasFault& req, HasFault& res) {
  Header header;
  // The header is copied because the ID and cookie set next belong to this call and must not alter
  // the context's own header. An operation ID in the context replaces the header's ID, and the
  // client's cookie replaces any cookie given there.
  if (const Header* given = HeaderOf(ctx)) header = *given;
  if (const std::string* id = ctx.Value(OperationID)) header.ID = *id;
  header.Cookie = cookie_;

  Envelope request;
  // An action alone creates no SOAP header, since it travels in the SOAPAction field below.
  if (!header.Cookie.empty() || !header.ID.empty() || !header.Security.IsNil()) {
    request.Header = std::make_shared<Header>(header);
  }
  request.Body.Record = req.Record();
  auto [body, encode_err] = RequestBody(request);
  if (encode_err) return encode_err;

  base::http::ClientRequest http_request;
  http_request.method = "POST";
  http_request.url = std::string(u_.buffer());
  http_request.body = std::move(body);
  http_request.header.Set("Content-Type", "text/xml; charset=\"utf-8\"");
  // Without an action of its own, a call with namespace "urn:dal25" and version "7.0" sends
  // "urn:dal25/7.0".
  http_request.header.Set("SOAPAction",
                          header.Action.empty() ? Namespace + "/" + Version : header.Action);

  return Do(ctx, std::move(http_request), [&](base::http::ClientResponse& reply) -> base::Error {
    // A 500 goes on to the decoder because SOAP servers send their faults with that status.
    if (reply.status != 200 && reply.status != 500) {
      return NewStatusError("POST", u_.path(), reply.status, reply.status_text);
    }
    Envelope response;
    response.Body.Record = res.Record();
    xml::Decoder decoder(reply.body);
    decoder.TypeFunc = Types;
    // Decoding fills the caller's res through its record. Its error comes before the status check,
    // so a 500 with an empty body reports "EOF".
    if (base::Error err = decoder.Decode(&response)) return err;
    // Checked for 200 as well, since a fault may arrive with either status.
    if (const Fault* fault = res.Fault()) return WrapSoapFault(*fault);
    // A server failure without a fault is still a failure, never an empty success.
    if (reply.status == 500) {
      return NewStatusError("POST", u_.path(), reply.status, reply.status_text);
    }
    return {};
  });
}

base::Error Client::Do(const base::Context& ctx, base::http::ClientRequest request,
                       const ResponseHandler& handler) {
  if (!UserAgent.empty()) request.header.Set("User-Agent", UserAgent);
  // Copied before the request is moved away, for the thumbprint message below.
  std::string method = request.method;
  std::string url = request.url;
  auto [reply, err] = web_->Do(ctx, std::move(request));
  if (err) {
    const auto* failure = err.As<base::http::ClientFailure>();
    if (failure != nullptr && failure->kind == base::http::FailureKind::kThumbprintMismatch) {
      return base::Error::Wrap(err, method + " " + base::gofmt::Quote(url) + ": host " +
                                        base::gofmt::Quote(failure->peer) +
                                        " thumbprint does not match " +
                                        base::gofmt::Quote(failure->pinned));
    }
    return err;
  }
  // Runs before the handler, so cookies are kept even when the handler turns the reply into an
  // error.
  if (insecureCookies_) StoreInsecureCookies(reply.header);
  return handler(reply);
}

void Client::StoreInsecureCookies(const base::http::Header& reply_header) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  std::vector<base::http::Cookie> cookies;
  for (const std::string& value : reply_header.Values("Set-Cookie")) {
    // A value that does not parse is skipped and the others are still stored.
    if (auto cookie = base::http::ParseSetCookie(value, now)) cookies.push_back(*cookie);
  }
  // The jar clears the secure attribute as it stores them.
  if (!cookies.empty()) jar_->SetCookies(std::string(u_.buffer()), cookies);
}

}  // namespace peldor::torvane::dal25::soap
