/*
 * Opens and deletes sessions by building a POST to one path, adding the credentials and sending it
 * through invokeService. Both logins end in the same helper, which decodes the session id and
 * turns a 401 into a refused login. The signed login depends on its order: build the request,
 * fetch the signer, encode the token, draw the nonce, sign, wipe the key, add the header fields,
 * send.
 */
#include "sltservices/kivra_session.h"

#include <utility>

#include "base/crypto/base64.h"
#include "plogger/field.h"
#include "sltservices/errors.h"
#include "sltservices/logger.h"
#include "sltservices/service_request.h"
#include "sltservices/sign_scheme.h"
#include "util/rsa_scrub.h"

namespace peldor::sltservices {
namespace {

using base::crypto::RawStdEncoding;

// Login and delete share method and path; only the query tells them apart, empty for a login and
// "~action=delete" for a delete.
base::Result<base::http::ClientRequest> sessionRequest(torvane::dal25::soap::Client& client,
                                                       std::string_view query) {
  return createServiceRequest("POST", kSessionPath, query, {}, client.URL());
}

// Sends a login and gives the new session id; a 401 becomes ErrUnauthenticated for `identity`.
base::Result<std::string> login(const base::Context& ctx, torvane::dal25::soap::Client& client,
                                base::http::ClientRequest request, std::string identity) {
  // The decoder writes into this local through the reflected value, so it must outlive the call.
  createSessionResult result;
  base::Error err =
      invokeService(ctx, client, std::move(request), base::reflect::Value::Of(result));
  // This check comes before the general one, which would hand the 401 back as a plain HTTP
  // failure.
  if (IsHTTPStatus(err, 401)) return {"", NewUnauthenticated(std::move(identity))};
  if (err) return {"", err};
  return {std::move(result.Value), {}};
}

}  // namespace

const base::crypto::SHA256Digest& emptyBodyHash() {
  // A function-local static is built once, on the first call, even with several threads, and the
  // reference stays valid afterwards.
  static const base::crypto::SHA256Digest digest = base::crypto::SHA256("");
  return digest;
}

base::Result<std::string> CreateKivraSessionBasic(const base::Context& ctx,
                                                  torvane::dal25::soap::Client& client,
                                                  std::string_view user,
                                                  std::string_view password) {
  auto [request, err] = sessionRequest(client, "");
  if (err) return {"", err};
  std::string credentials = std::string(user) + ":" + std::string(password);
  // Basic credentials use the padded base64 alphabet, unlike the unpadded one of the "SIGN"
  // fields.
  request.header.Set("Authorization",
                     "Basic " + base::crypto::Base64Encode(base::crypto::StdEncoding, credentials));
  return login(ctx, client, std::move(request), std::string(user));
}

base::Result<std::string> CreateKivraSessionSAML(const base::Context& ctx,
                                                 torvane::dal25::soap::Client& client,
                                                 const getSignerFuncType& getSignerFunc) {
  // The request must exist before the signature, which covers its method, path, query, host and
  // port. Headers are not signed, so the "Authorization" fields can follow later.
  auto [request, request_err] = sessionRequest(client, "");
  if (request_err) return {"", request_err};
  auto [signer, signer_err] = getSignerFunc(ctx);
  if (signer_err) return {"", signer_err};
  if (!signer) return {"", base::Error::New("sltservices: no signer for the login")};

  auto [token, token_err] = getCompressedBase64Token(signer->Token);
  if (token_err) {
    Loggers().Logger().Error("Failed compressing token", plogger::Err(token_err));
    return {"", token_err};
  }
  auto [nonce, nonce_err] = generateDWIXNonce();
  if (nonce_err) {
    Loggers().Logger().Error("Error generating nonce", plogger::Err(nonce_err));
    return {"", nonce_err};
  }
  Loggers().Logger().Info("nonce", plogger::String("nonce", nonce));

  // Only the legacy RSA object: the wipe below must disable the very key that signed.
  RSA* key = signer->Certificate ? signer->Certificate->RSAPrivateKey.get() : nullptr;
  // The pointer is borrowed, and `signer` keeps the key alive until this function returns. A
  // missing certificate and a key of another type both end here.
  if (key == nullptr) {
    return {"", base::Error::New("sltservices: the signer holds no RSA private key")};
  }
  auto [signature, sign_err] = getSignature(key, nonce, request, emptyBodyHash());
  if (sign_err) {
    Loggers().Logger().Error("Failed signing request", plogger::Err(sign_err));
    return {"", sign_err};
  }
  // The key is spent before the request goes out, whatever the server answers. `getSignerFunc`
  // therefore has to supply a usable key for each login.
  util::ScrubRSAPrivateKey(key);

  // The header carries the digest in base64, while the signed text holds its raw bytes. Add keeps
  // the earlier fields; Set would leave only the last one.
  for (std::string& value : signHeaderValues(
           token, nonce, base::crypto::Base64Encode(RawStdEncoding, emptyBodyHash()), signature)) {
    request.header.Add("Authorization", value);
  }
  return login(ctx, client, std::move(request), "SAML");
}

base::Error DeleteKivraSession(const base::Context& ctx, torvane::dal25::soap::Client& client,
                               const std::string& sessionID) {
  auto [request, err] = sessionRequest(client, "~action=delete");
  if (err) return err;
  request.header.Set(kSessionHeader, sessionID);
  base::Error sent = invokeService(ctx, client, std::move(request), {});
  // Counting a 401 as success lets a caller delete twice; a 500, for example, still comes back as
  // ErrHTTPFailure.
  if (IsHTTPStatus(sent, 401)) return {};
  return sent;
}

}  // namespace peldor::sltservices
