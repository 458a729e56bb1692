/*
 * Turns a method, path, query and optional record into a JSON request, and the answer into a
 * filled record or an error. A caller builds the request, may add headers, and passes it to
 * invokeService, which has the client run handleServiceResponse on the answer. An empty reflected
 * value means no body when sending and no decoding when receiving.
 */
#include "sltservices/service_request.h"

#include <utility>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "plogger/field.h"
#include "sltservices/errors.h"
#include "sltservices/logger.h"

namespace peldor::sltservices {

base::Result<base::http::ClientRequest> createServiceRequest(std::string_view method,
                                                             std::string_view service_path,
                                                             std::string_view query,
                                                             base::reflect::Value args,
                                                             const boost::urls::url& base) {
  // Working on a copy leaves the client's own address untouched; scheme, host and port carry over.
  boost::urls::url u = base;
  u.set_path(service_path);
  if (query.empty()) {
    // Setting an empty query would leave a bare "?" at the end, and skipping the step would keep a
    // query that `base` brought along.
    u.remove_query();
  } else {
    u.set_encoded_query(query);
  }
  base::http::ClientRequest request;
  request.method = std::string(method);
  request.url = std::string(u.buffer());
  if (args) {
    auto [body, err] = base::json::Marshal(args);
    if (err) return {{}, err};
    request.body = std::move(body);
  }
  request.header.Set("User-Agent", "peldor-http-client");
  request.header.Set("Content-Type", "application/json");
  request.header.Set("Accept", "application/json");
  return {std::move(request), {}};
}

base::Error invokeService(const base::Context& ctx, torvane::dal25::soap::Client& client,
                          base::http::ClientRequest request, base::reflect::Value result) {
  // The address is copied first because the request is moved away, and the callback needs it for
  // the log and the error.
  std::string url = request.url;
  // The callback holds references to locals of this function, so it must not run after Do has
  // returned.
  return client.Do(ctx, std::move(request), [&](base::http::ClientResponse& answer) {
    return handleServiceResponse(url, answer, result);
  });
}

base::Error handleServiceResponse(const std::string& url, const base::http::ClientResponse& answer,
                                  base::reflect::Value result) {
  // Redirects count as failures as well: a 302 comes back as an ErrHTTPFailure with code 302.
  if (answer.status >= 300) {
    Loggers().Logger().Warn("Request to service failed", plogger::String("url", url),
                            plogger::Int("Code", answer.status),
                            plogger::String("Message", answer.status_text));
    return NewHTTPFailure({url, answer.status, answer.status_text});
  }
  if (!result) return {};
  if (base::Error err = base::json::Unmarshal(answer.body, result)) {
    // The body may hold a session id or a token: only its size goes to the log.
    Loggers().Logger().Error(
        "Failed to unmarshal body of response from service", plogger::String("url", url),
        plogger::String("body", std::to_string(answer.body.size()) + " bytes"), plogger::Err(err));
    return err;
  }
  return {};
}

}  // namespace peldor::sltservices
