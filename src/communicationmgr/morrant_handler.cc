#include "communicationmgr/morrant_handler.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "base/json/escape.h"
#include "base/morrant/sender.h"
#include "base/sync/chan.h"
#include "base/sync/timer.h"
#include "communicationmgr/comm_mgr_error.h"
#include "communicationmgr/logger.h"
#include "plogger/field.h"
#include "pnet/host_port.h"
#include "util/recoverable/recoverable.h"

namespace peldor::communicationmgr {
namespace {

using base::morrant::Sender;

bool Contains(const base::Error& err, std::string_view text) {
  return err.Text().find(text) != std::string::npos;
}

bool Enabled(const dbs::EndpointSpec& spec) {
  return spec.Config.Status == dbs::EndpointStatusEnabled;
}

// The log field "Data": the metric as JSON (never any of the endpoint's auth data).
plogger::Field DataField(const morrantMetric& m) {
  std::string json = "{\"name\":";
  base::json::AppendQuoted(json, m.name);
  json += ",\"value\":";
  if (std::isfinite(m.value)) {
    base::json::AppendFloat(json, m.value, 64);
  } else {
    base::json::AppendQuoted(json, std::isnan(m.value) ? "NaN" : m.value > 0 ? "+Inf" : "-Inf");
  }
  json += ",\"timeStamp\":" + std::to_string(m.timeStamp) + ",\"source\":";
  base::json::AppendQuoted(json, m.source);
  json += ",\"tags\":{";
  bool first = true;
  for (const base::morrant::Tag& tag : m.tags.View()) {
    if (!first) json += ',';
    first = false;
    base::json::AppendQuoted(json, tag.key);
    json += ':';
    base::json::AppendQuoted(json, tag.value);
  }
  json += "}}";
  return plogger::Any("Data", std::move(json));
}

// The endpoint's id, shared by its handler and the delivery callback of its direct sender,
// which may run while the handler goes (the sender delivers what it holds as it closes).
class sharedClientID {
 public:
  ClientID Get() const {
    std::lock_guard lock(mu_);
    return id_;
  }
  void Set(ClientID id) {
    std::lock_guard lock(mu_);
    id_ = std::move(id);
  }

 private:
  mutable std::mutex mu_;
  ClientID id_;
};

// The direct sender's reports failing and going through again, each logged once.
std::function<void(const base::Error&)> deliveryLog(std::shared_ptr<const sharedClientID> id) {
  return [id = std::move(id)](const base::Error& err) {
    if (err) {
      Loggers().Logger().Warn("Morrant direct ingestion failing", plogger::Err(err),
                              plogger::String("ClientID", id->Get()));
    } else {
      Loggers().Logger().Info("Morrant direct ingestion delivering again",
                              plogger::String("ClientID", id->Get()));
    }
  };
}

base::Result<std::unique_ptr<Sender>> ConfigurationError(base::Error cause) {
  return {nullptr, newCommMgrError(MorrantConfigurationErr, std::move(cause))};
}

// The sender of an endpoint: through a proxy when it has a port, else by direct ingestion with
// its access token (its basic auth is not used), whose failures are logged naming `id`.
// Second: whether it is a proxy sender.
base::Result<std::unique_ptr<Sender>> _newSender(const dbs::EndpointSpec& spec,
                                                 const MorrantSettings& settings,
                                                 std::shared_ptr<const sharedClientID> id,
                                                 bool& isProxyType) {
  const dbs::EndpointConfig& config = spec.Config;
  if (config.Port) {
    isProxyType = true;
    base::morrant::ProxyConfiguration proxy;
    // The uri may be written as a URL ("http://proxy.local") or as "host:port"; the proxy is
    // dialled at its host, the host the endpoint check tries.
    proxy.Host = pnet::SplitAddress(config.Uri, 0).host;
    proxy.MetricsPort =
        *config.Port > 0 && *config.Port <= 65535 ? static_cast<int>(*config.Port) : 0;
    proxy.FlushInterval = settings.mrProxyFlushInterval;
    proxy.clock = settings.clock;
    auto [sender, err] = base::morrant::NewProxySender(std::move(proxy));
    if (err) return ConfigurationError(err);
    return {std::move(sender), {}};
  }
  isProxyType = false;
  if (!config.AuthData || !config.AuthData->AccessToken) {
    return ConfigurationError(
        base::Error::New("Missing AccessToken for direct ingestion configuration"));
  }
  base::morrant::DirectConfiguration direct;
  direct.Server = config.Uri;
  direct.Token = *config.AuthData->AccessToken;
  direct.BatchSize = settings.mrDirectBatchSize;
  direct.MaxBufferSize = settings.mrDirectMaxBufferSize;
  direct.FlushInterval = settings.mrDirectFlushInterval;
  direct.clock = settings.clock;
  direct.OnDeliveryChange = deliveryLog(std::move(id));
  auto [sender, err] = base::morrant::NewDirectSender(std::move(direct));
  if (err) return ConfigurationError(err);
  return {std::move(sender), {}};
}

class morrantHandler final : public clientHandler {
 public:
  morrantHandler(const base::Context& parentCtx, std::string owner, dbs::EndpointSpec spec,
                 std::string sltName, std::shared_ptr<sharedClientID> clientID,
                 std::unique_ptr<Sender> sender, bool isProxyType, MorrantSettings settings)
      : parentCtx_(parentCtx),
        username_(std::move(owner)),
        sltName_(std::move(sltName)),
        clientID_(std::move(clientID)),
        sender_(std::move(sender)),
        isProxyType_(isProxyType),
        settings_(settings),
        spec_(std::move(spec)) {}

  ~morrantHandler() override {
    std::jthread task;
    {
      std::lock_guard lifecycle(lifecycle_mu_);
      std::unique_lock lock(mu_);
      stopPushingLocked();
      task = std::move(task_);
    }
    if (task.joinable()) task.join();
  }

  // Starts pushing when the spec is enabled, else closes the sender.
  void begin() {
    std::lock_guard lifecycle(lifecycle_mu_);
    std::unique_lock lock(mu_);
    if (Enabled(spec_)) {
      startPushingLocked();
    } else {
      lock.unlock();
      sender_->Close();
    }
  }

  ClientID getClientID() const override { return clientID_->Get(); }
  void setClientID(ClientID id) override { clientID_->Set(std::move(id)); }
  ClientSpec getClientSpec() const override {
    std::shared_lock lock(mu_);
    return spec_.DeepCopy();
  }
  std::string getUsername() const override { return username_; }
  bool isActive() const override {
    std::shared_lock lock(mu_);
    return Enabled(spec_);
  }

  bool postData(const CommonDataBatch& batch) override {
    if (!batch || batch->empty()) return true;
    std::shared_lock lock(mu_);
    return cdfChan_ && cdfChan_->TrySend(batch);
  }

  void updateClientSpec(const ClientSpec& spec) override {
    const auto* next = std::get_if<dbs::EndpointSpec>(&spec);
    if (next == nullptr) return;
    std::lock_guard lifecycle(lifecycle_mu_);
    std::unique_lock lock(mu_);
    const bool was = Enabled(spec_);
    const bool will = Enabled(*next);
    spec_ = next->DeepCopy();
    if (was && !will) {
      stopPushingLocked();
      lock.unlock();
      finishTask();
      sender_->Close();
    } else if (!was && will) {
      lock.unlock();
      finishTask();
      sender_->Start();
      lock.lock();
      startPushingLocked();
    }
  }

  void shutdown() override {
    std::lock_guard lifecycle(lifecycle_mu_);
    std::unique_lock lock(mu_);
    if (!Enabled(spec_)) return;
    spec_.Config.Status = dbs::EndpointStatusDisabled;
    stopPushingLocked();
    lock.unlock();
    finishTask();
    sender_->Close();
  }

 private:
  // A new push context, queue and push task. Under mu_, with lifecycle_mu_ held and no task.
  void startPushingLocked() {
    auto [ctx, cancel] = base::WithCancel(parentCtx_);
    childCtxCancelFunc_ = std::move(cancel);
    cdfChan_.emplace(settings_.mrChannelSize);
    task_ = std::jthread([this, ctx = std::move(ctx), ch = *cdfChan_] { _doDataPush(ctx, ch); });
  }

  // Closes the queue and ends the push context. Under mu_.
  void stopPushingLocked() {
    if (cdfChan_) cdfChan_->Close();
    cdfChan_.reset();
    if (childCtxCancelFunc_) childCtxCancelFunc_();
    childCtxCancelFunc_ = nullptr;
  }

  // Waits for the push task to end. With lifecycle_mu_ held, never mu_ (the task takes it).
  void finishTask() {
    if (task_.joinable()) task_.join();
    task_ = {};
  }

  void _doDataPush(const base::Context& ctx, const base::Chan<CommonDataBatch>& ch) {
    auto handle = util::recoverable::Func1<const CommonDataBatch&>(
        [&](const CommonDataBatch& batch) { _sendData(ctx, batch); },
        util::recoverable::OnPanicRecoverSilently);
    for (;;) {
      base::RecvResult<CommonDataBatch> got = ch.Recv(ctx);
      // A batch that comes with the end of the context is not sent.
      if (got.ok() && !ctx.IsDone()) {
        handle(*got.item);
        continue;
      }
      // A closed queue comes with the end of its context.
      if (got.status == base::RecvStatus::kClosed) ctx.Wait();
      Loggers().Logger().Info("Context cancelled, exiting morrant handler",
                              plogger::String("ClientID", getClientID()));
      return;
    }
  }

  void _sendData(const base::Context& ctx, const CommonDataBatch& batch) {
    for (const CommonDataFormat& cdf : *batch) {
      convertToMorrantMetric(cdf, sltName_, metric_);
      if (_sendMetric(metric_)) _sendMetricWithRetry(ctx, metric_);
    }
  }

  // Hands the metric to the sender; true when it should be tried again.
  bool _sendMetric(const morrantMetric& m) {
    base::Error err = sender_->SendMetric(m.name, m.value, m.timeStamp, m.source, m.tags.View());
    if (!err) return false;
    if (Contains(err, base::morrant::kEmptyMetricName) ||
        Contains(err, base::morrant::kBlankTagValue)) {
      Loggers().Logger().Error("Metric formatting error", plogger::Err(err), DataField(m),
                               plogger::String("ClientID", getClientID()));
      return false;
    }
    if (isProxyType_ && (Contains(err, base::morrant::kUnableToConnect) ||
                         Contains(err, base::morrant::kInvalidConnection))) {
      Loggers().Logger().Error("Network issue. retrying again", plogger::Err(err),
                               plogger::String("ClientID", getClientID()));
      return true;
    }
    Loggers().Logger().Error("Error sending data",
                             plogger::Int("ErrCount", sender_->GetFailureCount()),
                             plogger::Err(err), plogger::String("ClientID", getClientID()));
    return false;
  }

  // Tries the metric again every waitTime until it goes, fails otherwise than by the network,
  // or has been retried maxRetryCount + 1 times; giving up is not logged again.
  void _sendMetricWithRetry(const base::Context& ctx, const morrantMetric& m) {
    base::Ticker ticker(settings_.waitTime, *settings_.clock);
    for (int retryCount = 0;; ++retryCount) {
      if (!ticker.C().Recv(ctx).ok()) {
        Loggers().Logger().Info("Context cancelled, exiting morrant handler retry",
                                plogger::String("ClientID", getClientID()));
        return;
      }
      if (!_sendMetric(m)) return;
      if (retryCount >= settings_.maxRetryCount) return;
    }
  }

  const base::Context parentCtx_;
  const std::string username_;
  const std::string sltName_;
  const std::shared_ptr<sharedClientID> clientID_;
  const std::unique_ptr<Sender> sender_;
  const bool isProxyType_;
  const MorrantSettings settings_;
  morrantMetric metric_;  // reused by the push task from point to point

  // Serialises begin, updateClientSpec, shutdown and the destructor; guards task_.
  std::mutex lifecycle_mu_;
  std::jthread task_;

  mutable std::shared_mutex mu_;  // guards the members below
  dbs::EndpointSpec spec_;
  std::optional<base::Chan<CommonDataBatch>> cdfChan_;
  base::CancelFunc childCtxCancelFunc_;
};

void AppendDecimal(std::string& out, int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

}  // namespace

void convertToMorrantMetric(const CommonDataFormat& cdf, std::string_view sltName,
                            morrantMetric& into) {
  const CommonDataPoint& p = cdf.Metric;
  into.name.assign(p.CID);
  into.value = p.Val;
  into.timeStamp = p.Timestamp;
  into.source.assign(sltName);
  base::morrant::Tags& tags = into.tags;
  tags.Clear();
  tags.Set("Cid", p.CID);
  thread_local std::string scratch;
  scratch.clear();
  AppendDecimal(scratch, p.MID);
  tags.Set("Mid", scratch);
  tags.Set("ProviderType", p.Provider.RsrcType.value);
  tags.Set("ProviderIDValue", p.Provider.IdValue);
  for (const statsprovider::ResourceID& r : p.ResourceIdentifier) {
    scratch.assign("RsrcId.");
    scratch.append(r.Key).append(".").append(r.Type.value).append(".").append(r.Scheme);
    tags.Set(scratch, r.IDValue);
  }
  for (const auto& [key, value] : p.Tag) tags.Set(key, value);
}

morrantMetric convertToMorrantMetric(const CommonDataFormat& cdf, std::string_view sltName) {
  morrantMetric metric;
  convertToMorrantMetric(cdf, sltName, metric);
  return metric;
}

base::Result<std::shared_ptr<clientHandler>> startMorrantHandler(const base::Context& parentCtx,
                                                                 std::string sltName,
                                                                 std::string owner,
                                                                 dbs::EndpointSpec spec,
                                                                 MorrantSettings settings) {
  bool isProxyType = false;
  auto clientID = std::make_shared<sharedClientID>();
  auto [sender, err] = _newSender(spec, settings, clientID, isProxyType);
  if (err) return {nullptr, err};
  auto handler = std::make_shared<morrantHandler>(parentCtx, std::move(owner), std::move(spec),
                                                  std::move(sltName), std::move(clientID),
                                                  std::move(sender), isProxyType, settings);
  handler->begin();
  return {std::move(handler), {}};
}

}  // namespace peldor::communicationmgr
