/*
 * Routes each posted payload by its provider's type to one of four handlers, each with its own
 * queue, workers and websocket address. Start checks the configuration before it builds the
 * dispatcher, whose constructor launches the token task, then the handlers, then a watcher. The
 * handlers call back into the dispatcher to stamp identifiers on payloads and to fetch the KXQ
 * token, which they share through one cache. Once the senders of all handlers have finished, the
 * watcher closes the shutdown signal that Start gave its caller as a Join.
 */
#include "oapdatadispatcher/oapdatadispatcher.h"

#include <array>
#include <mutex>
#include <thread>

#include "base/errors/panic.h"
#include "base/gofmt/path.h"
#include "base/sync/timer.h"
#include "oapdatadispatcher/logger.h"
#include "oapdatadispatcher/provider_data_handler.h"
#include "plogger/field.h"
#include "util/nil_value.h"

namespace peldor::oapdatadispatcher {
namespace {

constexpr int defaultDataChannelSize = 1000;
constexpr int defaultNoOfWSSWorkers = 2;
// 17400 seconds is 4 hours 50 minutes, the pause after a successful renewal. The 60 seconds below
// apply after a failed one.
constexpr base::Duration defaultKXQTokenRenewalInterval = std::chrono::seconds(17400);
constexpr base::Duration defaultKXQTokenRenewalRetryInterval = std::chrono::seconds(60);
constexpr std::string_view wsPath = "/ws/peldor";

// Zero counts as not set: SecondsOr(0, 60s) gives 60s, while SecondsOr(30, 60s) gives 30s. A
// negative number is passed through unchanged.
base::Duration SecondsOr(int seconds, base::Duration fallback) {
  return seconds == 0 ? fallback : base::Duration(std::chrono::seconds(seconds));
}

// One resource type: its endpoint and what the configuration says of its queue and workers.
struct TypeSettings {
  std::string_view rsrcType;
  std::string_view endpoint;
  // A pointer to a Config member lets the same code read a different field for each row. The
  // optional keeps an unset value, which takes the default, apart from an explicit 0.
  std::optional<int> Config::*channelSize;
  std::string_view channelSizeField;
  std::optional<int> Config::*workerCount;
  std::string_view workerCountField;
};

// A row's position is also the index of its handler in handlers_. NAXT and GW_SPAN send to the
// same endpoint but keep separate queues and workers.
constexpr std::array<TypeSettings, 4> kTypes{{
    {"HOST", "/host-data", &Config::HostDataChannelSize, "HostDataChannelSize",
     &Config::HostWSSWorkerCount, "HostWSSWorkerCount"},
    {"OBS", "/obs-data", &Config::ObservabilityDataChannelSize, "ObservabilityDataChannelSize",
     &Config::ObservabilityWSSWorkerCount, "ObservabilityWSSWorkerCount"},
    {"NAXT", "/naxt-data", &Config::NaxtDataChannelSize, "NaxtDataChannelSize",
     &Config::NaxtWSSWorkerCount, "NaxtWSSWorkerCount"},
    {"GW_SPAN", "/naxt-data", &Config::GwSpanDataChannelSize, "GwSpanDataChannelSize",
     &Config::GwSpanWSSWorkerCount, "GwSpanWSSWorkerCount"},
}};

// The type's websocket address: the base's scheme and host, and its path joined and cleaned with
// "/ws/peldor" and the endpoint; the base's user, query and fragment are left behind.
std::string DataURL(std::string_view base, std::string_view endpoint) {
  auto sep = base.find("://");
  std::string_view scheme = sep == std::string_view::npos ? "" : base.substr(0, sep);
  std::string_view rest = sep == std::string_view::npos ? base : base.substr(sep + 3);
  // The minimum turns "not found" into the full length. If the text after the scheme is
  // "u@h:1/a/?q=1", the authority ends at 5, the host becomes "h:1" and the path "/a/"; with
  // "/host-data" the joined path is "/a/ws/peldor/host-data".
  auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view host = rest.substr(0, authorityEnd);
  // Searched only within the authority, so an '@' in the path or query cannot cut the host short.
  if (auto at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
  std::string_view path = rest.substr(authorityEnd);
  path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
  return std::string(scheme) + "://" + std::string(host) +
         base::gofmt::path::Join({path, wsPath, endpoint});
}

void RefuseBelow(int value, int least, std::string_view field) {
  if (value >= least) return;
  Log().Panic("Invalid OAP data dispatcher configuration",
              plogger::String("field", std::string(field)), plogger::Int("value", value));
}

class dataDispatcher final : public Interface {
 public:
  explicit dataDispatcher(const Config& c)
      : actionOnPanic_(c.ActionOnPanic),
        agentHelper_(c.AgentHelper),
        sltGUID_(c.SltGUID),
        gatewayID_(c.GatewayID),
        sddcID_(c.SddcID),
        kxqTokenRenewalInterval_(
            SecondsOr(c.KXQTokenRenewalInterval, defaultKXQTokenRenewalInterval)),
        kxqTokenRenewalRetryInterval_(
            SecondsOr(c.KXQTokenRenewalRetryInterval, defaultKXQTokenRenewalRetryInterval)),
        clock_(*c.Clock),
        renewalCount_(
            introspect::GetOrCreateTelemetryCounter("oapdatadispatcher.kxq-token-renewal-count")),
        renewalErrCount_(introspect::GetOrCreateTelemetryCounter(
            "oapdatadispatcher.kxq-token-renewal-err-count")),
        argNilCount_(
            introspect::GetOrCreateTelemetryCounter("oapdatadispatcher.data-post-arg-nil-count")) {
    // Derived contexts let the destructor stop this dispatcher's work without cancelling the
    // caller's contexts.
    std::tie(ctx_, cancelCtx_) = base::WithCancel(c.Ctx);
    std::tie(workerCtx_, cancelWorkerCtx_) = base::WithCancel(c.WorkerCtx);
    // Started ahead of the handlers. A worker that asks for a token while this first request is
    // running waits on renewalMu_ and then finds the cached result.
    tokenTask_ = std::jthread([this] { manageKXQToken(); });
    for (std::size_t i = 0; i < kTypes.size(); ++i) handlers_[i] = startProHandler(c, kTypes[i]);
    // Started last, because it walks handlers_ and needs every slot filled.
    watcher_ = std::jthread([this] {
      for (auto& h : handlers_) h->waitSender();
      shutdown_.Close();
    });
  }

  // Both contexts are cancelled before the joins, since the token task sleeps on ctx_ and the
  // watcher waits for the senders. The handlers are destroyed after the watcher has ended, because
  // it uses them.
  ~dataDispatcher() override {
    cancelCtx_();
    cancelWorkerCtx_();
    if (watcher_.joinable()) watcher_.join();
    if (tokenTask_.joinable()) tokenTask_.join();
    for (auto& h : handlers_) h.reset();
  }

  bool PostData(std::shared_ptr<DataPayload> payload) override {
    // A null payload is counted and reported as accepted, unlike an unknown type, which returns
    // false.
    if (!payload) {
      argNilCount_->Inc(1);
      return true;
    }
    // A payload without a provider gets the empty type, matches no row and takes the error path
    // below.
    std::string_view type =
        payload->Provider ? std::string_view(payload->Provider->Type.value) : "";
    for (std::size_t i = 0; i < kTypes.size(); ++i) {
      if (kTypes[i].rsrcType == type) return handlers_[i]->postData(std::move(payload));
    }
    Log().Error("Unknown provider type received", plogger::String("type", std::string(type)));
    return false;
  }

  const base::DoneSignal& shutdown() const { return shutdown_; }

 private:
  std::unique_ptr<providerDataHandler> startProHandler(const Config& c, const TypeSettings& t) {
    // These fall back to the same defaults that Start checked, so the handler gets the values that
    // passed.
    const int buffChanSize = (c.*t.channelSize).value_or(defaultDataChannelSize);
    const int noOfWorkers = (c.*t.workerCount).value_or(defaultNoOfWSSWorkers);
    Log().Debug("Configuration of provider data handler",
                plogger::String("rsrcType", std::string(t.rsrcType)),
                plogger::Int("noOfWorkers", noOfWorkers),
                plogger::Int("buffChanSize", buffChanSize));
    std::string url = DataURL(c.OrlakWebSocketBaseURL, t.endpoint);
    Log().Debug("WSS URL to send data", plogger::String("dataURL", url),
                plogger::String("rsrcType", std::string(t.rsrcType)));
    // The two callbacks capture this, so a handler must not outlive the dispatcher.
    auto handler = std::make_unique<providerDataHandler>(providerDataHandlerConfig{
        .ctx = ctx_,
        .workerCtx = workerCtx_,
        .actionOnPanic = actionOnPanic_,
        .rsrcType = std::string(t.rsrcType),
        .url = std::move(url),
        .buffChanSize = buffChanSize,
        .noOfWorkers = noOfWorkers,
        .updatePayloadFunc = [this](DataPayload& p) { updatePayload(p); },
        .getKXQTokenFunc = [this](bool renew) { return getKXQToken(renew); },
        .disableCompression = c.WSSDisableCompression,
        .wssConnRetryInterval = c.WSSConnRetryInterval,
        .proxyURL = c.ProxyURL,
        .clock = &clock_,
    });
    Log().Info("Started provider data handler",
               plogger::String("rsrcType", std::string(t.rsrcType)));
    return handler;
  }

  // Writes only to the payload and reads only const members, so it needs no lock when handlers
  // call it at the same time.
  void updatePayload(DataPayload& p) const {
    p.GatewayID = gatewayID_;
    p.SltID = sltGUID_;
    p.SddcID = sddcID_;
  }

  // With renew false a cached token is enough; with renew true the cache is skipped and the token
  // service is asked.
  base::Result<std::string> getKXQToken(bool renew) {
    if (!renew) {
      if (std::string cached = cachedToken(); !cached.empty()) return {cached, {}};
    }
    // One request to the token service at a time: workers that all meet a 401 at once renew
    // once between them.
    std::lock_guard renewal(renewalMu_);
    // Looks again because another caller may have filled the cache while this one waited for
    // renewalMu_.
    if (!renew) {
      if (std::string cached = cachedToken(); !cached.empty()) return {cached, {}};
    }
    Log().Debug("Renewing KXQ token");
    // tokenMu_ is not held during the request, so readers of the cached token are not blocked by a
    // slow service. On failure the previous token stays in the cache.
    auto [token, err] = agentHelper_->GetKXQToken(ctx_);
    if (err) {
      renewalErrCount_->Inc(1);
      return {{}, err};
    }
    renewalCount_->Inc(1);
    std::lock_guard lock(tokenMu_);
    kxqToken_ = token;
    return {std::move(token), {}};
  }

  std::string cachedToken() const {
    std::lock_guard lock(tokenMu_);
    return kxqToken_;
  }

  void manageKXQToken() {
    Log().Debug("Kxq token renewal configuration",
                plogger::Duration("kxqTokenRenewalRetryInterval", kxqTokenRenewalRetryInterval_),
                plogger::Duration("kxqTokenRenewalInterval", kxqTokenRenewalInterval_));
    auto renew = [this] {
      Log().Debug("Triggering periodic KXQ token retrieval");
      auto [token, err] = getKXQToken(true);
      // An empty token counts as a failure here even without an error, so the next attempt comes
      // after the shorter retry interval.
      return err || token.empty() ? kxqTokenRenewalRetryInterval_ : kxqTokenRenewalInterval_;
    };
    // The first renewal happens at once, before any sleep. The loop ends when base::Sleep returns
    // false.
    for (base::Duration wait = renew(); base::Sleep(ctx_, wait, clock_);) wait = renew();
    Log().Info("Stopping KXQ Token management");
  }

  base::Context ctx_, workerCtx_;
  base::CancelFunc cancelCtx_, cancelWorkerCtx_;
  const util::recoverable::ActionOnPanic actionOnPanic_;
  const std::shared_ptr<inventory::agenthelper::AgentHelper> agentHelper_;
  const std::string sltGUID_, gatewayID_, sddcID_;
  const base::Duration kxqTokenRenewalInterval_, kxqTokenRenewalRetryInterval_;
  // Refers to the caller's clock, which must outlive the dispatcher.
  base::Clock& clock_;
  const std::shared_ptr<introspect::Counter> renewalCount_, renewalErrCount_, argNilCount_;
  base::DoneSignal shutdown_;

  // Serialises requests to the token service, while tokenMu_ guards only kxqToken_. Where both are
  // held, renewalMu_ is taken first; an empty kxqToken_ means there is no token yet.
  std::mutex renewalMu_;
  mutable std::mutex tokenMu_;
  std::string kxqToken_;

  std::array<std::unique_ptr<providerDataHandler>, kTypes.size()> handlers_;
  std::jthread tokenTask_, watcher_;
};

}  // namespace

Handles Start(const Config& c) {
  // The constructor dereferences Clock, so a null one has to be refused before that.
  if (util::IsAnyNilValue(c.AgentHelper, c.ActionOnPanic) || c.OrlakWebSocketBaseURL.empty() ||
      c.Clock == nullptr) {
    throw base::Panic(util::recoverable::NilArgumentsError());
  }
  // All rows are checked before the dispatcher exists, so a bad value is refused before any thread
  // starts. A queue size of 0 passes, but a worker count of 0 does not.
  for (const TypeSettings& t : kTypes) {
    RefuseBelow((c.*t.channelSize).value_or(defaultDataChannelSize), 0, t.channelSizeField);
    RefuseBelow((c.*t.workerCount).value_or(defaultNoOfWSSWorkers), 1, t.workerCountField);
  }
  auto dispatcher = std::make_shared<dataDispatcher>(c);
  return {dispatcher, Join{dispatcher->shutdown()}};
}

}  // namespace peldor::oapdatadispatcher
