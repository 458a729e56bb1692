/*
 * Turns an operation's description into one HTTP exchange. Submit lets the parameter writer and
 * then the authenticator fill a ClientRequest, makes the address and outgoing request from it, and
 * settles which context and client apply. Exchange streams the answer into memory up to a limit.
 * The first failure ends the call, so the reader runs only after a complete exchange.
 */
#include "base/openapi/runtime.h"

#include <string>
#include <tuple>
#include <utility>

#include "base/http/client/body_reader.h"
#include "base/openapi/target.h"

namespace peldor::base::openapi {
namespace {

// Built by the first call that needs it; C++ runs the initialization of a local static once even
// when threads race for it.
http::Client& DefaultTransport() {
  static const std::unique_ptr<http::Client> client = http::NewClient({});
  return *client;
}

// The view points into one of the two lists, so both must outlive it. The first entry wins: {} and
// {"https", "http"} give "https".
std::string_view PickScheme(const std::vector<std::string>& runtimeSchemes,
                            const std::vector<std::string>& operationSchemes) {
  const std::vector<std::string>& schemes =
      runtimeSchemes.empty() ? operationSchemes : runtimeSchemes;
  return schemes.empty() ? std::string_view("http") : std::string_view(schemes.front());
}

// Reads the answer piece by piece so that a peer cannot make us hold more than `maxBytes`.
Result<http::ClientResponse> Exchange(http::Client& client, const Context& ctx,
                                      const http::ClientRequest& request, std::size_t maxBytes) {
  // A context of its own lets the transfer be ended when reading stops at the limit, without
  // cancelling the caller's context.
  auto [transferCtx, endTransfer] = WithCancel(ctx);
  auto [streamed, err] = client.Stream(transferCtx, request);
  if (err) {
    endTransfer();
    return {{}, err};
  }
  http::ClientResponse response;
  response.status = streamed.status;
  response.header = std::move(streamed.header);
  auto [body, bodyErr] = http::ReadBounded(streamed, maxBytes, [&] {
    return Error::New("the answer to " + request.method + " \"" + request.url +
                      "\" is longer than " + std::to_string(maxBytes) + " bytes");
  });
  endTransfer();
  if (bodyErr) return {{}, bodyErr};
  response.body = std::move(body);
  return {std::move(response), {}};
}

}  // namespace

Error Runtime::Submit(const ClientOperation& operation) const {
  ClientRequest request;
  if (operation.Params) {
    if (Error err = operation.Params(request)) return err;
  }
  if (operation.AuthInfo) {
    if (Error err = operation.AuthInfo(request)) return err;
  }
  auto [url, urlErr] = RequestURL(PickScheme(Schemes, operation.Schemes), Host, BasePath,
                                  operation.PathPattern, request.path_params, request.query_params);
  if (urlErr) return urlErr;

  http::ClientRequest out;
  out.method = std::string(operation.Method);
  out.url = std::move(url);
  out.header = std::move(request.header);
  out.header.Set("Accept", operation.ProducesMediaType);
  if (request.body) {
    out.header.Set("Content-Type", operation.ConsumesMediaType);
    out.body = std::move(*request.body);
  }

  Context ctx;
  // Does nothing by default, so that it can be called below whichever context was chosen.
  CancelFunc release = [] {};
  if (operation.Context) {
    ctx = *operation.Context;
  } else if (request.timeout > Duration::zero()) {
    std::tie(ctx, release) = WithTimeout(Context::Background(), request.timeout);
  }
  http::Client& client = operation.Client ? *operation.Client
                         : Transport      ? *Transport
                                          : DefaultTransport();
  auto [response, err] = Exchange(client, ctx, out, MaxResponseBytes);
  release();
  if (err) return err;
  // The status is not judged here: an answer 500 reaches the reader just as a 200 does, and
  // without a reader both count as success.
  return operation.Reader ? operation.Reader(response) : Error();
}

std::shared_ptr<Runtime> New(std::string host, std::string basePath,
                             std::vector<std::string> schemes) {
  auto runtime = std::make_shared<Runtime>();
  runtime->Host = std::move(host);
  runtime->BasePath = std::move(basePath);
  runtime->Schemes = std::move(schemes);
  return runtime;
}

}  // namespace peldor::base::openapi
