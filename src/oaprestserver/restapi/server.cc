#include "oaprestserver/restapi/server.h"

#include <unistd.h>

#include "base/stdlog/stdlog.h"

namespace peldor::oaprestserver::restapi {
namespace {

// The name the server's messages give it.
constexpr const char* kServedName = "oap peldor";

}  // namespace

Server::Server(std::shared_ptr<operations::OapPeldorAPI> api)
    : api_(std::move(api)),
      events_(
          kServedName,
          [this](std::string_view format, std::span<const base::gofmt::Arg> args) {
            Logf(format, args);
          },
          [this](std::string_view format, std::span<const base::gofmt::Arg> args) {
            Fatalf(format, args);
          }),
      core_(pnet::apiserver::OptionSet{.listeners = &Options,
                                       .socket_path = &Options.SocketPath,
                                       .port = &Options.Port,
                                       .tls_port = &Options.TLSPort},
            events_) {}

Server::~Server() = default;

base::Error Server::Listen() { return core_.Listen(); }

base::Error Server::Serve() {
  if (base::Error err = core_.Listen()) return err;
  base::http::Handler handler = GetHandler();
  if (!handler) {
    if (!api_) return base::Error::New("can't create the default handler, as no api is set");
    auto [built, err] = api_->Serve();
    if (err) return err;
    SetHandler(built);
    handler = std::move(built);
  }
  return core_.Serve(std::move(handler), [api = api_] {
    if (api && api->ServerShutdown) api->ServerShutdown();
  });
}

base::Error Server::Shutdown() { return core_.Shutdown(); }

base::Result<std::optional<base::http::BoundAddress>> Server::UnixListener() {
  return core_.UnixListener();
}
base::Result<std::optional<base::http::BoundAddress>> Server::HTTPListener() {
  return core_.HTTPListener();
}
base::Result<std::optional<base::http::BoundAddress>> Server::TLSListener() {
  return core_.TLSListener();
}

base::http::Handler Server::GetHandler() const {
  std::lock_guard lock(mu_);
  return handler_;
}

void Server::SetHandler(base::http::Handler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

void Server::Logf(std::string_view format, std::span<const base::gofmt::Arg> args) const {
  if (api_ && api_->Logger) return api_->Logger(format, args);
  base::stdlog::Printf(format, args);
}

void Server::Fatalf(std::string_view format, std::span<const base::gofmt::Arg> args) const {
  Logf(format, args);
  ::_exit(1);
}

}  // namespace peldor::oaprestserver::restapi
