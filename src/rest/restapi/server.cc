#include "rest/restapi/server.h"

#include <span>
#include <string_view>
#include <utility>

#include "base/gofmt/printf.h"

namespace peldor::rest::restapi {

std::shared_ptr<PeldorAPI> NewPeldorAPI() { return std::make_shared<PeldorAPI>(); }

base::Result<base::http::Handler> PeldorAPI::Serve() {
  return {{}, base::Error::New("the REST API has no operations yet")};
}

base::http::Handler configureAPI(const std::shared_ptr<PeldorAPI>&) { return {}; }

Server::Server(std::shared_ptr<PeldorAPI> api) : APIServer("peldor", std::move(api)) {}

void Server::ConfigureAPI() {
  if (std::shared_ptr<PeldorAPI> api = GetAPI()) SetHandler(configureAPI(api));
}

void Server::SetAPI(std::shared_ptr<PeldorAPI> api) {
  if (!api) return SetAPIAndHandler(nullptr, {});
  api->Logger = [](std::string_view format, std::span<const base::gofmt::Arg> args) {
    base::stdlog::Printf(format, args);
  };
  base::http::Handler handler = configureAPI(api);
  SetAPIAndHandler(std::move(api), std::move(handler));
}

}  // namespace peldor::rest::restapi
