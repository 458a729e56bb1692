/*
 * Builds the HTTP handler from an API object and gives it to the shared server base. ConfigureAPI
 * rebuilds it for the object already held, while SetAPI replaces object and handler together. Both
 * go through Configured, which logs a configureAPI failure instead of passing it on.
 */
#include "rest/restapi/server.h"

#include <span>
#include <string_view>
#include <utility>

#include "base/gofmt/printf.h"
#include "base/stdlog/stdlog.h"
#include "rest/restapi/configure_api.h"

namespace peldor::rest::restapi {

Server::Server(std::shared_ptr<operations::PeldorAPI> api) : APIServer("peldor", std::move(api)) {}

base::http::Handler Server::Configured(operations::PeldorAPI& api) {
  // The handler that comes with an error is returned too, so callers can't tell failure from
  // success by anything but the handler itself.
  auto [handler, err] = configureAPI(api);
  if (err) Logf("%v", err);
  return handler;
}

void Server::ConfigureAPI() {
  // The local shared_ptr keeps the API object alive while Configured works on a plain reference to
  // it.
  if (std::shared_ptr<operations::PeldorAPI> api = GetAPI()) SetHandler(Configured(*api));
}

void Server::SetAPI(std::shared_ptr<operations::PeldorAPI> api) {
  // Clearing both in one call leaves no handler behind that was made from an API object the server
  // has dropped.
  if (!api) return SetAPIAndHandler(nullptr, {});
  // The logger is assigned before Configured runs, so configureAPI already finds it on the object.
  api->Logger = [](std::string_view format, std::span<const base::gofmt::Arg> args) {
    base::stdlog::Printf(format, args);
  };
  // The handler is built while `api` still owns the object; the next statement moves the pointer
  // away, so the two can't be swapped.
  base::http::Handler handler = Configured(*api);
  SetAPIAndHandler(std::move(api), std::move(handler));
}

}  // namespace peldor::rest::restapi
