// The management web-services client at its top: a dal25 client (client.h of dal25) with the
// session manager on it, ended by Logout.
//
// Threads: as the dal25 client; Logout ends the session for every user of the client.
#pragma once

#include <memory>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/client.h"
#include "torvane/session/manager.h"

namespace peldor::torvane {

class Client {
 public:
  explicit Client(std::shared_ptr<dal25::Client> c)
      : Client_(std::move(c)), SessionManager(Client_) {}

  // The dal25 client (a member cannot share its class's name, hence the underscore).
  std::shared_ptr<dal25::Client> Client_;
  session::Manager SessionManager;

  // Ends the server session and closes the SOAP client's idle connections, whatever the logout
  // answered; returns the logout's error.
  base::Error Logout(const base::Context& ctx);
};

}  // namespace peldor::torvane
