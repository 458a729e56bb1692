// The peer collector of the agent's on-premises variant: it keeps the data stream of the peer
// service on the management appliance open (through the provider pool's "PELDOR" provider) and
// hands every streamed result to the agent-platform dispatcher, DURV results with their
// Prometheus text parsed into metric families.
//
// Its one task takes turns: wait (at once for the first opening and after a stream that had
// delivered, else the retry interval), open the stream, read it until it fails, and again. A
// failed opening waits the retry interval too. Every wait and the stream hang on the collector's
// child of the manager's context; the task cancels each stream as it leaves it. A panic while
// reading is logged and recovered whatever the process-wide action, and the stream is opened
// again after the retry interval.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "collectionmgr/collectionmgr.h"
#include "collectionmgr/collector_types.h"
#include "collectionmgr/peldor_telemetry.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "pcommon/rsrc_id.h"
#include "peldor_dwix_client_bindings/data_stream_types.h"
#include "propool/propool.h"
#include "slthelper/records.h"
#include "slthelper/slthelper.h"
#include "util/recoverable/recoverable.h"

namespace peldor::collectionmgr {

// The results the peer is asked to hold for this stream.
inline constexpr int64_t peldorStreamBuffer = 1000;

struct peldorTypeDataCollectorConfig {
  std::shared_ptr<propool::ProviderProxyPool> providerPool;
  std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper;
  std::shared_ptr<slthelper::SLTInventoryHelper> inventory;
  int64_t retryIntervalSec = 0;
  base::Context ctx;
  util::recoverable::ActionOnPanic actionOnPanic;
  std::shared_ptr<oapdatadispatcher::Interface> oapDataDispatcher;
  std::shared_ptr<const peldorTelemetry> telemetry;
  // The gateway's identity, the tail of the stream's client id.
  std::string gatewayID;
  // Must outlive the collector.
  base::Clock* clock = &base::SystemClock();
};

struct peldorDataCollectorConfig {
  std::shared_ptr<const slthelper::PeldorSLTSA> peldorSltsaInstance;
  std::optional<pcommon::RsrcId> peldorRsrcId;
  // 0 means sleepBeforeRetry.
  int64_t retryIntervalSec = 0;
  std::shared_ptr<propool::ProviderProxyPool> providerPool;
  std::shared_ptr<slthelper::SLTInventoryHelper> inventory;
  // The manager's context: its end stops the collector.
  base::Context ctx;
  // Run after a panic of the opening steps has been caught.
  util::recoverable::ActionOnPanic actionOnPanic;
  std::shared_ptr<oapdatadispatcher::Interface> oapDataDispatcher;
  std::shared_ptr<const peldorTelemetry> telemetry;
  std::string gatewayID;
  base::Clock* clock = &base::SystemClock();
};

// The manager's start in this mode: the collector of `config`'s peer, on `ctx`. Fails as
// initPeldorTypeCollector does.
base::Result<std::shared_ptr<collectorInterface>> initPeerCollector(const Config& config,
                                                                    const base::Context& ctx);

// The peer's id {"PELDOR", management server UUID, "guid"} and endpoint, then
// startPeldorCollector.
base::Result<std::shared_ptr<collectorInterface>> initPeldorTypeCollector(
    const peldorTypeDataCollectorConfig& c);

// The host and port of the appliance endpoint URL. Errors: "empty sltsa helper", or the URL's
// ("missing port in address" when it names none).
base::Result<slthelper::PeldorSLTSA> buildPeldorSLTSAInstance(const base::Context& ctx,
                                                              slthelper::SLTSAHelper* sltsaHelper);

// A started collector, or "Error: Arguments cannot be nil, interface implementations cannot be
// nil" without the endpoint record or the resource id.
base::Result<std::shared_ptr<collectorInterface>> startPeldorCollector(peldorDataCollectorConfig c);

// The appliance a result names, else {"SLTSA", "guid", management server UUID}.
pcommon::ResourceID getApplianceRsrcId(
    const base::Context& ctx, slthelper::SLTInventoryHelper& inventory,
    const peldor_dwix_client_bindings::DataStreamProviderIdentifier& provider);

}  // namespace peldor::collectionmgr
