// The Morrant push handler: the client handler of an endpoint whose push data format is
// "MORRANT". While its endpoint is enabled it owns a queue of batches and a push task that turns
// every point into one Morrant metric and hands it to a Morrant sender: through a proxy when the
// endpoint has a port, else by direct ingestion with the endpoint's access token. A metric that
// fails because the proxy cannot be reached is retried every waitTime, at most maxRetryCount + 1
// times; other failures are logged and the metric dropped. Reports of direct ingestion that
// start failing are logged once as a warning, and once at info level when they go through again.
//
// Threads: the push task is owned by its handler; it is joined before a new one starts and
// before the handler goes. The handler's spec, queue and push context are guarded by a lock of
// its own, so isActive, postData and getClientSpec see either the old or the new state while
// updateClientSpec or shutdown run. The access token is used only by the sender, in the
// "Authorization" header of its requests; no log record carries it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/morrant/line.h"
#include "base/sync/context.h"
#include "communicationmgr/client_handler.h"
#include "dbs/records/endpoint_spec.h"

namespace peldor::communicationmgr {

// The handler's settings; the defaults are the service's.
struct MorrantSettings {
  std::size_t mrChannelSize = 1000;  // batches
  base::Duration mrProxyFlushInterval = std::chrono::seconds(5);
  base::Duration mrDirectFlushInterval = std::chrono::seconds(1);
  int mrDirectBatchSize = 10000;      // lines per report
  int mrDirectMaxBufferSize = 50000;  // lines
  base::Duration waitTime = std::chrono::seconds(30);
  int maxRetryCount = 10;
  // Times the retries and the senders' flushes; must outlive the handler.
  base::Clock* clock = &base::SystemClock();
};

// One metric as handed to the Morrant client.
struct morrantMetric {
  std::string name;
  double value = 0;
  int64_t timeStamp = 0;  // epoch seconds
  std::string source;
  base::morrant::Tags tags;
};

// The metric of one sample, filled into `into` (whose memory is reused): the name and value are
// the counter id and the value, the source is `sltName`; the tags "Cid", "Mid", "ProviderType",
// "ProviderIDValue", one "RsrcId.<key>.<type>.<scheme>" per resource level and then the point's
// own tags, a later write to a key replacing an earlier one.
void convertToMorrantMetric(const CommonDataFormat& cdf, std::string_view sltName,
                            morrantMetric& into);
morrantMetric convertToMorrantMetric(const CommonDataFormat& cdf, std::string_view sltName);

// Builds the handler of `spec` for `owner`; an enabled spec starts pushing at once. Fails with
// "Morrant configuration error" when the sender cannot be built (a port of 0; no port and no
// access token), whatever the status.
base::Result<std::shared_ptr<clientHandler>> startMorrantHandler(const base::Context& parentCtx,
                                                                 std::string sltName,
                                                                 std::string owner,
                                                                 dbs::EndpointSpec spec,
                                                                 MorrantSettings settings = {});

}  // namespace peldor::communicationmgr
