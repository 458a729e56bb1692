// For the tests of the client bindings: a connector to a port where nothing listens any more, so
// that every call is refused.
#pragma once

#include <memory>
#include <string>

#include "dwixruntime/protocol/client/client_test_util.h"
#include "testing/silent_listener.h"

namespace peldor::peldor_dwix_client_bindings {

inline std::shared_ptr<dwixruntime::protocol::client::JsonRpcConnector> RefusingConnector() {
  int closedPort = 0;
  {
    peldor::testing::SilentListener gone;
    closedPort = gone.port();
  }
  return dwixruntime::protocol::client::ConnectorTo(
      "http://127.0.0.1:" + std::to_string(closedPort) + "/api");
}

}  // namespace peldor::peldor_dwix_client_bindings
