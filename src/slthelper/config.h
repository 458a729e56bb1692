// The inventory's configuration, filled by start-up from the options (and, for the counters, by
// the inventory's entry). A plain value; the address record it points to is shared read-only.
#pragma once

#include <memory>
#include <string>

#include "base/clock/clock.h"
#include "slthelper/inventory_telemetry.h"
#include "sltservices/sltsa.h"

namespace peldor::slthelper {

// Transport of the management server's SOAP client. 0 selects the default of each field.
struct DalClientConfig {
  int MaxConnsPerHost = 0;
  int IdleConnTimeoutSecs = 0;
  int MaxIdleConns = 0;
  int KeepAliveSecs = 0;
};

// Transport of the discovery agent's client (agent platform). 0 selects the default of each
// field.
struct SLTDAClientConfig {
  int MaxConnsPerHost = 0;
  int IdleConnTimeoutSecs = 0;
  int MaxIdleConns = 0;
  int KeepAliveSecs = 0;
};

struct Config {
  // The management server's address and credentials; an empty UserName selects token login.
  std::shared_ptr<const sltservices::SltSa> Sltsa{};
  DalClientConfig DalClientCfg{};
  SLTDAClientConfig SLTDAClientCfg{};
  // Seconds between attempts of the discovery agent's retried calls; 0 selects 30.
  int SLTDAAPIRetryIntervalSecs = 0;
  // "OrlakAgentPlatform" selects the agent platform.
  std::string RuntimeEnv{};
  std::shared_ptr<inventoryTelemetry> InventoryTelemetry{};
  // The bound on each client's exchanges with the management server as it is made (the service
  // content and versions, and the SOAP client's first login), never on the waits for the
  // discovery agent; zero means none.
  base::Duration LoginTimeout{};
};

}  // namespace peldor::slthelper
