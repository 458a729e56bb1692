// The JSON-RPC API as the test client programs call it: an operation's input written as plain
// JSON, its answer read back as plain JSON. Calls run one at a time on the caller's thread.
#pragma once

#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "dwixruntime/protocol/client/connector.h"

namespace peldor::tools {

// What an operation answered: a result (error empty) or a standard error (its name, and its
// fields in `json`). A result without value is the JSON null.
struct DwixAnswer {
  std::string error;
  std::string json;
};

// http://127.0.0.1:$JRPC_PORT/, or empty when JRPC_PORT is not set.
std::string DefaultApiUrl();

class DwixClient {
 public:
  explicit DwixClient(const std::string& url);

  // Later calls authenticate with the SAML bearer `token`, with the session `id`, or name no
  // scheme.
  void UseBearer(std::string token);
  void UseSession(std::string id);
  void UseNoScheme();
  // Opens a session with the SAML bearer `token` ("com.tuvora.kivra.session" "create") and makes
  // later calls use it; gives its id, or the error or refusal that left none.
  base::Result<std::string> OpenSession(std::string token);

  // Fails when the input is no JSON object or an answer cannot be written as JSON; the
  // transport's failures come back as the error answers the framework makes of them.
  base::Result<DwixAnswer> Call(const std::string& service, const std::string& operation,
                                const std::string& input);

 private:
  std::shared_ptr<base::http::Client> http_;
  std::shared_ptr<dwixruntime::protocol::client::JsonRpcConnector> connector_;
};

}  // namespace peldor::tools
