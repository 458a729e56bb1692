// The agent-platform dispatcher (agent environment): takes payloads from their producers and
// writes each as one websocket message to the agent platform. Per resource type ("HOST", "OBS",
// "NAXT", "GW_SPAN") it keeps a bounded queue, a sender that stamps the gateway, management-server
// and SDDC ids into every payload, and a set of websocket workers that take the payloads over a
// hand-off with no room; a token task keeps the KXQ bearer token the workers connect with.
//
// At shutdown the owner cancels `Ctx` (the senders drain their queues to the workers, then
// `Join.Shutdown` closes) and afterwards `WorkerCtx` (the workers close their connections).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/clock/clock.h"
#include "base/json/raw_message.h"
#include "base/json/value.h"
#include "base/json/zoned_time.h"
#include "base/reflect/type_of.h"
#include "base/sync/context.h"
#include "base/sync/done.h"
#include "inventory/agenthelper/agenthelper.h"
#include "pcommon/rsrc_id.h"
#include "statsprovider/snapshot.h"
#include "util/recoverable/recoverable.h"

namespace peldor::oapdatadispatcher {

// The data of a "HOST" payload: the snapshots of one execute result and its time, written in
// RFC 3339 in the offset it carries.
struct HostData {
  std::vector<statsprovider::Snapshot> Host;
  base::gofmt::ZonedTime Timestamp;
};
PELDOR_RECORD(HostData, "oapdatadispatcher", PELDOR_FIELD(Host, R"(json:"host")"),
              PELDOR_FIELD(Timestamp, R"(json:"timestamp")"))

// What a payload carries: host samples, JSON text a producer received (written compacted; text
// that is not JSON fails the write), or a JSON document.
using PayloadData = std::variant<base::json::Value, HostData, base::json::RawMessage>;

// One message to the platform. Written with every key, in this order: "gwId", "sltId", "sddcId",
// "provider", "appliance" (null when absent), "data". The dispatcher sets the three ids itself.
struct DataPayload {
  std::string GatewayID{};
  std::string SltID{};
  std::string SddcID{};
  // Its type selects the queue; a payload without one is refused.
  std::optional<pcommon::ResourceID> Provider{};
  std::optional<pcommon::ResourceID> Appliance{};
  PayloadData Data{};
};

class Interface {
 public:
  virtual ~Interface() = default;
  // Queues the payload without waiting. True when queued, or when there is no payload at all;
  // false when refused (unknown provider type, full queue, or the dispatcher is draining). An
  // accepted payload belongs to the dispatcher: its producer must not change it afterwards.
  virtual bool PostData(std::shared_ptr<DataPayload> payload) = 0;
};

struct Join {
  // Closed once every type's sender has drained its queue after `Ctx` ended.
  base::DoneSignal Shutdown;
};

struct Config {
  base::Context Ctx{};
  base::Context WorkerCtx{};
  std::shared_ptr<inventory::agenthelper::AgentHelper> AgentHelper{};
  util::recoverable::ActionOnPanic ActionOnPanic{};
  std::string GatewayID{};
  std::string SddcID{};
  std::string SltGUID{};
  // Queue capacities (default 1000 each; 0 makes the queue a hand-over, below 0 is refused).
  std::optional<int> HostDataChannelSize{};
  std::optional<int> ObservabilityDataChannelSize{};
  std::optional<int> NaxtDataChannelSize{};
  std::optional<int> GwSpanDataChannelSize{};
  // Workers per type (default 2 each; below 1 is refused).
  std::optional<int> HostWSSWorkerCount{};
  std::optional<int> ObservabilityWSSWorkerCount{};
  std::optional<int> NaxtWSSWorkerCount{};
  std::optional<int> GwSpanWSSWorkerCount{};
  std::optional<bool> WSSDisableCompression{};
  // Seconds; 0 selects the defaults 17400, 60 and 30.
  int KXQTokenRenewalInterval = 0;
  int KXQTokenRenewalRetryInterval = 0;
  int WSSConnRetryInterval = 0;
  // The proxy's URL; its password is a secret, never logged.
  std::string ProxyURL{};
  // "ws://" or "wss://" host and optional path; required.
  std::string OrlakWebSocketBaseURL{};
  // Set by start-up and read by nothing here.
  std::string MetricsProxyHostName{};
  int TcpConnRetryInterval = 0;
  // Drives the token renewals and the workers' waits between connection attempts.
  base::Clock* Clock = &base::SystemClock();
};

struct Handles {
  std::shared_ptr<Interface> dispatcher;
  Join join;
};

// Throws base::Panic "Error: Arguments cannot be nil, ..." on an absent member, and logs at panic
// level (which throws) a worker count below 1 or a negative queue capacity. Destroying the
// dispatcher ends both contexts' work and joins every task.
Handles Start(const Config& config);

}  // namespace peldor::oapdatadispatcher
