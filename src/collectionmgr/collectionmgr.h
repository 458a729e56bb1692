// The collection manager: runs the collectors of the providers that stream their data instead of
// being sampled, and posts what they read to the stream manager.
//
// On the appliance (a blank run-time environment) it listens to the acquisition-spec manager's
// events and routes each by the resource type of the spec's first-class resource to the type
// collector of that type, which starts and stops its collectors. In the agent environment with
// the provider id "onprem" it starts only the peer collector; in any other environment it does
// nothing after its checks.
//
// Threads: Start runs on the caller's thread and returns at once; one listener task handles the
// events one at a time; each collector has one task of its own. The returned Handle owns them:
// destroying it cancels them and waits for their end (a collector may first finish a provider
// call, which ends with Ctx).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "acqspecmgr/acqspecmgr.h"
#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "propool/propool.h"
#include "slthelper/slthelper.h"
#include "sltservices/sltsa.h"
#include "streammgr/streammgr.h"
#include "util/recoverable/recoverable.h"

namespace peldor::collectionmgr {

// The capacity of the manager's acquisition-spec event channel.
inline constexpr std::size_t acqSpecMgrChanCapacity = 2000;

struct Config {
  // The NAXT stream's buffer; 0 means 20.
  int64_t NaxtBufferSize = 0;
  // Required.
  std::shared_ptr<acqspecmgr::Interface> AcqSpecManager{};
  // Required.
  std::shared_ptr<propool::ProviderProxyPool> ProviderPool{};
  // Required.
  std::shared_ptr<slthelper::SLTInventoryHelper> Inventory{};
  // Only for the peer collector.
  std::shared_ptr<slthelper::SLTSAHelper> SltsaHelper{};
  // The NAXT query-spec file; empty means "resources/naxtqueryspec/naxtqueryspec.json".
  std::string NaxtQuerySpecFilePath{};
  // Seconds between failed attempts of a collector; 0 means 30.
  int64_t RetryIntervalSec = 0;
  // Required on the appliance.
  std::shared_ptr<streammgr::StreamDataHandler> StreamDataHandler{};
  // Its end stops the listener and every collector.
  base::Context Ctx{};
  util::recoverable::ActionOnPanic ActionOnPanic{};
  std::string RuntimeEnv{};
  // Required in the agent environment.
  std::shared_ptr<oapdatadispatcher::Interface> OapDataDispatcher{};
  std::string OapProviderID{};
  // The gateway's identity (GW_IDENTITY): the peer collector's stream is named after it.
  std::string GatewayID{};
  // Seconds between DURV discoveries; 0 means 900.
  int DurvDiscoveryInterval = 0;
  std::shared_ptr<const sltservices::SltSa> Sltsa{};
  // PEM authorities trusted for the DURV discovery service when the management server is not
  // on the local host; empty means the system's.
  std::string DurvDiscoveryRootCAs{};
  // How long one DURV discovery request may take.
  base::Duration DurvDiscoveryTimeout = std::chrono::seconds(60);
  // Where the NAXT agent listens.
  std::string NaxtHost = "localhost";
  std::string NaxtPort = "1080";
  // Where the observability agent listens.
  std::string ObsHost = "localhost";
  std::string ObsPort = "1080";
  // Times the collectors' waits between attempts; must outlive the manager.
  base::Clock* Clock = &base::SystemClock();
};

// Owns the manager's tasks; empty when Start had nothing to run.
class Handle {
 public:
  Handle();
  ~Handle();
  Handle(Handle&&) noexcept;
  Handle& operator=(Handle&&) noexcept;

 private:
  struct State;
  friend Handle Start(const Config& config);
  std::unique_ptr<State> state_;
};

// Logs at panic level (throwing base::Panic) "Error: Arguments cannot be nil, interface
// implementations cannot be nil" when the acquisition-spec manager, the pool or the inventory is
// missing, the stream handler on the appliance, or the dispatcher in the agent environment.
Handle Start(const Config& config);

}  // namespace peldor::collectionmgr
