// The dispatcher's part for one resource type: the bounded queue producers offer to, the sender
// that stamps each payload and hands it to the type's websocket workers, and those workers.
// Internal to the dispatcher.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "introspect/telemetry.h"
#include "oapdatadispatcher/wss_worker.h"

namespace peldor::oapdatadispatcher {

struct providerDataHandlerConfig {
  base::Context ctx;        // ends the sender, which then drains the queue
  base::Context workerCtx;  // ends the workers
  util::recoverable::ActionOnPanic actionOnPanic;
  std::string rsrcType;
  std::string url;
  int buffChanSize = 0;
  int noOfWorkers = 0;
  std::function<void(DataPayload&)> updatePayloadFunc;
  GetKXQTokenFunc getKXQTokenFunc;
  std::optional<bool> disableCompression;
  int wssConnRetryInterval = 0;
  std::string proxyURL;
  base::Clock* clock = &base::SystemClock();
};

class providerDataHandler {
 public:
  // Starts the workers and the sender.
  explicit providerDataHandler(providerDataHandlerConfig config);
  // Waits for the sender (which ends once `ctx` has ended and the queue is drained), then for
  // the workers (which end with `workerCtx`).
  ~providerDataHandler();
  providerDataHandler(const providerDataHandler&) = delete;
  providerDataHandler& operator=(const providerDataHandler&) = delete;

  // Offers the payload without waiting; false when the queue is full or draining.
  bool postData(PayloadRef payload);
  // Waits until the sender has drained the queue after `ctx` ended.
  void waitSender();

 private:
  void sendData();
  void shutdownSendData();
  void handOver(PayloadRef payload);

  const providerDataHandlerConfig config_;
  const base::Chan<PayloadRef> dataChannel_;
  const base::Chan<PayloadRef> dataUnbuffChan_;
  const std::shared_ptr<introspect::Counter> channeled_, spilled_;
  std::vector<std::unique_ptr<wssWorker>> wssWorkers_;
  std::jthread sender_;
};

}  // namespace peldor::oapdatadispatcher
