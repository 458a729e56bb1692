#include "streammgr/streammgr.h"

#include <thread>
#include <utility>

#include "base/clock/clock.h"
#include "dwixruntime/data/serializers/cleanjson/decoder.h"
#include "plogger/field.h"
#include "streammgr/client_handler.h"
#include "streammgr/logger.h"
#include "streammgr/stream_mgr_error.h"
#include "streammgr/telemetry.h"
#include "util/process_random.h"

namespace peldor::streammgr {
namespace {

datastream::DataStreamProviderIdentifier providerIdentifierOf(const pcommon::RsrcId& provider) {
  datastream::DataStreamProviderIdentifier id;
  id.Provider.Type_ = provider.RsrcType.value;
  id.Provider.IdValue = provider.IdValue;
  id.Provider.Scheme = provider.Scheme;
  return id;
}

// Tells one registration of a stream id from a later one: Unix seconds and a random number.
std::string newHandlerIdentifier() {
  return std::to_string(base::UnixSeconds(base::SystemClock().Now())) + "-" +
         std::to_string(util::ProcessRandom().Int63());
}

// Both interfaces over one manager. It owns the dispatch task, which it stops and joins before
// it goes; the closure watches registered on the clients' contexts hold it weakly.
class streamManager final : public StreamManager,
                            public StreamDataHandler,
                            public std::enable_shared_from_this<streamManager> {
 public:
  streamManager(const base::Context& ctx, Config config)
      : ctx_(ctx),
        actionOnPanic_(std::move(config.ActionOnPanic)),
        beforeTake_(std::move(config.BeforeDispatchTakes)),
        afterShutDown_(std::move(config.AfterShutDown)),
        dataChan_(MaxDataBuffer),
        telemetry_(newTelemetry()) {}

  ~streamManager() override {
    stop_();
    if (dispatcher_.joinable()) dispatcher_.join();
  }

  void start() {
    auto [taskCtx, stop] = base::WithCancel(ctx_);
    stop_ = std::move(stop);
    dispatcher_ = std::jthread([this, taskCtx = std::move(taskCtx)] { doDataDispatch(taskCtx); });
  }

  base::Error Create(std::string_view username, const ClientSpec& spec) override {
    const auto* handler = std::get_if<std::shared_ptr<StreamHandler>>(&spec);
    if (handler == nullptr || *handler == nullptr) return newUnsupportedClientSpecErr();
    const std::shared_ptr<StreamHandler>& client = *handler;
    std::string streamId = "stream-" + client->clientId() + "-" + std::string(username);
    std::string handlerIdentifier = newHandlerIdentifier();
    auto registered =
        std::make_shared<streamClientHandler>(client, streamId, handlerIdentifier, telemetry_);
    telemetry_.clientHandlerCount->Inc(1);
    // Taking the place of the older registration in one step leaves no moment at which two
    // registrations of one stream id are both kept.
    if (clientHandlerPtr replaced = cHandlerView_.addClientHandler(streamId, registered)) {
      replaced->stop();
      telemetry_.clientHandlerCount->Dec(1);
    }
    // Registered after the handler, since it runs at once, here, when the context has ended.
    client->ctx().OnDone([manager = weak_from_this(), streamId = std::move(streamId),
                          handlerIdentifier = std::move(handlerIdentifier)] {
      if (auto m = manager.lock()) m->handleStreamClosure(streamId, handlerIdentifier);
    });
    return {};
  }

  bool PostData(const pcommon::RsrcId* provider, const base::json::Value& data) override {
    if (provider == nullptr) return false;
    auto [value, err] = decoder_.Decode(data);
    if (err) {
      Loggers().Logger().Error("Failed to convert json to DataValue", plogger::Err(err));
      return false;
    }
    DataStreamResult result;
    result.Provider = providerIdentifierOf(*provider);
    result.Data = std::move(value);
    if (dataChan_.TrySend(std::move(result))) {
      telemetry_.successPostData->Inc(1);
      return true;
    }
    if (!dataChan_.IsClosed()) telemetry_.spillData->Inc(1);
    return false;
  }

 private:
  void handleStreamClosure(const std::string& streamId, const std::string& handlerIdentifier) {
    clientHandlerPtr removed =
        cHandlerView_.deleteClientHandlerByhandlerIdentifierIfExists(streamId, handlerIdentifier);
    if (removed == nullptr) return;
    removed->stop();
    telemetry_.clientHandlerCount->Dec(1);
  }

  void doDataDispatch(const base::Context& taskCtx) {
    auto dispatch = util::recoverable::Func1<const DataStreamResult&>(
        [this](const DataStreamResult& result) { dataDispatch(result); }, actionOnPanic_);
    for (;;) {
      if (beforeTake_) beforeTake_();
      base::RecvResult<DataStreamResult> got = dataChan_.Recv(taskCtx);
      if (!got.ok()) break;
      dispatch(*got.item);
    }
    Loggers().Logger().Info("Context cancelled, shutting down stream manager");
    shutDown();
    if (afterShutDown_) afterShutDown_();
  }

  // A client that refuses the result misses it; the others still get it.
  void dataDispatch(const DataStreamResult& result) {
    // Held here: a list taken only inside the loop's header would be freed by the first change
    // of registrations while the loop still walks it.
    const clientHandlerView::handlerList handlers = cHandlerView_.getAllClientHandlers();
    for (const clientHandlerPtr& handler : *handlers) {
      if (handler->postData(result)) continue;
      telemetry_.spillPostDataToClient->Inc(1);
      Loggers().Logger().Warn("Data spill while posting to the clientHandler",
                              plogger::String("clientID", handler->getClientIdentifier()));
    }
  }

  // The handlers stay registered (and counted) until their clients' contexts end.
  void shutDown() {
    Loggers().Logger().Info("Shutting down Stream manager");
    const clientHandlerView::handlerList handlers = cHandlerView_.getAllClientHandlers();
    for (const clientHandlerPtr& handler : *handlers) handler->stop();
    dataChan_.Close();
  }

  const base::Context ctx_;
  const util::recoverable::ActionOnPanic actionOnPanic_;
  const std::function<void()> beforeTake_;
  const std::function<void()> afterShutDown_;
  const base::Chan<DataStreamResult> dataChan_;
  const telemetry telemetry_;
  const dwixruntime::data::serializers::cleanjson::JsonToDataValueDecoder decoder_;
  clientHandlerView cHandlerView_;
  base::CancelFunc stop_;
  std::jthread dispatcher_;
};

}  // namespace

std::shared_ptr<StreamHandler> NewStreamhandler(base::Context ctx, std::string clientId,
                                                base::Chan<DataStreamResult> dataChan,
                                                base::Chan<base::Error> errChan) {
  return std::shared_ptr<StreamHandler>(new StreamHandler(std::move(ctx), std::move(clientId),
                                                          std::move(dataChan), std::move(errChan)));
}

Handles Start(const base::Context& ctx, Config config) {
  if (!config.ActionOnPanic) {
    Loggers().Logger().Fatal(util::recoverable::NilArgumentsError().Text());
  }
  auto manager = std::make_shared<streamManager>(ctx, std::move(config));
  manager->start();
  Loggers().Logger().Info("Stream manager initialized successfully");
  return {manager, manager};
}

}  // namespace peldor::streammgr
