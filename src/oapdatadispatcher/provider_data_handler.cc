/*
 * Moves payloads of one resource type from producers to websocket workers. Producers offer into a
 * bounded queue without blocking; a single sender thread takes each payload out, lets the
 * configured function update it, and passes it through a second channel that the workers share.
 * Shutdown has two stages: the end of ctx makes the sender close and drain the queue, and the end
 * of workerCtx stops the workers. Ending workerCtx only after the drain gives the queued payloads
 * their chance to be sent.
 */
#include "oapdatadispatcher/provider_data_handler.h"

#include "oapdatadispatcher/logger.h"
#include "oapdatadispatcher/payload.h"
#include "plogger/field.h"

namespace peldor::oapdatadispatcher {
namespace {

// The type is part of the name, so "HOST" gives "oapdatadispatcher.HOST.data-channeled-count".
std::shared_ptr<introspect::Counter> TypeCounter(const std::string& rsrcType,
                                                 std::string_view name) {
  return introspect::GetOrCreateTelemetryCounter("oapdatadispatcher." + rsrcType + "." +
                                                 std::string(name));
}

}  // namespace

providerDataHandler::providerDataHandler(providerDataHandlerConfig config)
    : config_(std::move(config)),
      dataChannel_(static_cast<std::size_t>(config_.buffChanSize)),
      channeled_(TypeCounter(config_.rsrcType, "data-channeled-count")),
      spilled_(TypeCounter(config_.rsrcType, "data-spilled-out-count")) {
  // The workers all receive from the same channel, so a payload goes to whichever of them takes it
  // first, and order across workers is not kept.
  for (int i = 0; i < config_.noOfWorkers; ++i) {
    wssWorkers_.push_back(startWssWorker({
        .workerID = config_.rsrcType + "-worker-" + std::to_string(i),
        .ctx = config_.workerCtx,
        .actionOnPanic = config_.actionOnPanic,
        .getKXQTokenFunc = config_.getKXQTokenFunc,
        .url = config_.url,
        .dataUnbuffChan = dataUnbuffChan_,
        .disableCompression = config_.disableCompression,
        .connRetryInterval = config_.wssConnRetryInterval,
        .proxyURL = config_.proxyURL,
        .clock = config_.clock,
    }));
  }
  // Started last, since the thread uses the queue, the counters and the config at once.
  sender_ = std::jthread([this] { sendData(); });
}

providerDataHandler::~providerDataHandler() {
  // The sender must end before the workers are destroyed, because it may still be handing them
  // payloads. Nothing here ends a context: the owner has to end both ctx and workerCtx, or this
  // destructor blocks.
  waitSender();
  wssWorkers_.clear();
}

void providerDataHandler::waitSender() {
  if (sender_.joinable()) sender_.join();
}

bool providerDataHandler::postData(PayloadRef payload) {
  if (dataChannel_.TrySend(std::move(payload))) {
    channeled_->Inc(1);
    return true;
  }
  // A queue closed for the drain refuses without counting.
  if (!dataChannel_.IsClosed()) spilled_->Inc(1);
  return false;
}

void providerDataHandler::sendData() {
  // The end of ctx wins over a waiting payload, so the drain sees everything still queued.
  while (!config_.ctx.IsDone()) {
    // Blocks until a payload arrives or ctx ends; a result without an item leaves the loop for the
    // drain.
    auto next = dataChannel_.Recv(config_.ctx);
    if (!next.ok()) break;
    handOver(std::move(*next.item));
  }
  Log().Info("Stopping data dispatch", plogger::String("rsrcType", config_.rsrcType));
  shutdownSendData();
}

void providerDataHandler::shutdownSendData() {
  // Closing comes before draining: with no new payloads accepted, the loop below has a finite
  // number left to hand over.
  dataChannel_.Close();
  Log().Info("shutdownSendData", plogger::String("Status", "shutting-down"),
             plogger::Int("dataChannel.len()", static_cast<int64_t>(dataChannel_.Len())),
             plogger::String("rsrcType", config_.rsrcType));
  while (auto next = dataChannel_.TryRecv()) handOver(std::move(*next));
}

void providerDataHandler::handOver(PayloadRef payload) {
  // The payload is changed in place through the shared pointer. This has to happen before the
  // send, after which a worker may be reading it.
  config_.updatePayloadFunc(*payload);
  if (Log().Enabled(plogger::Level::Debug)) {
    std::string json;
    // On an error the text is only partly written, so it is replaced by a valid JSON string. The
    // payload itself still goes on to a worker, which encodes it again.
    if (AppendPayloadJSON(json, *payload)) json = R"("payload not writable as JSON")";
    Log().Debug("Data sent over socket", plogger::Any("payload", std::move(json)));
  }
  // Waits for a worker; once the workers have stopped the payload is dropped.
  std::ignore = dataUnbuffChan_.Send(config_.workerCtx, std::move(payload));
}

}  // namespace peldor::oapdatadispatcher
