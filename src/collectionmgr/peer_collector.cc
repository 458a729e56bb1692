/*
 * Keeps one background task reading a peer's data stream and passes each usable result to the
 * dispatcher. The init functions form a chain: initPeerCollector fills the config from the
 * manager's, initPeldorTypeCollector looks up the peer's id and endpoint, and startPeldorCollector
 * checks them and constructs the collector, whose constructor starts the task. The task alternates
 * between opening and reading: the opening leaves the stream handler in streamData_, the reading
 * takes it, and readOutcome carries back whether to end and how long to wait before the next
 * opening. Ending childCtx_ stops the task, in a wait or in a reading.
 */
#include "collectionmgr/peer_collector.h"

#include <atomic>
#include <boost/url/parse.hpp>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include "base/json/encode.h"
#include "base/json/raw_message.h"
#include "base/sync/select.h"
#include "collectionmgr/logger.h"
#include "collectionmgr/prometheus_response.h"
#include "collectionmgr/stream_canceller.h"
#include "dwixruntime/data/scalar_values.h"
#include "pcommon/rsrc_type.h"
#include "plogger/field.h"
#include "propool/usage/usage.h"

namespace peldor::collectionmgr {
namespace {

using peldor_dwix_client_bindings::DataStreamProviderIdentifier;
using peldor_dwix_client_bindings::DataStreamResult;
using ResultQueue = base::Chan<DataStreamResult>;
using ErrorQueue = base::Chan<base::Error>;

// How a reading ended: cancelled, or a restart whose wait comes at once or after the retry
// interval.
struct readOutcome {
  // When true, the task ends and startImmediately is not looked at.
  bool cancelled = false;
  bool startImmediately = false;
};

// An absent type or scheme becomes an empty string, and Key is left empty.
pcommon::ResourceID resourceIdOf(const peldor_dwix_client_bindings::RsrcId& rid) {
  return {.Key = {},
          .Type = rid.Type_.value_or(""),
          .Scheme = rid.Scheme.value_or(""),
          .IDValue = rid.IdValue};
}

// Gives the text "null" when the provider cannot be encoded, so that the debug line is still
// written.
std::string providerJson(const DataStreamProviderIdentifier& provider) {
  auto [text, err] = base::json::Marshal(provider);
  return err ? "null" : text;
}

// Construction starts the task, and destruction cancels and joins it, so the object outlives its
// own thread. The last reference must therefore not be dropped on the task itself, which would
// then be joining itself.
class peldorDataCollector final : public collectorInterface {
 public:
  // Precondition: c.peldorRsrcId holds a value and c.clock is not null, since both are
  // dereferenced here. startPeldorCollector tests the first.
  explicit peldorDataCollector(peldorDataCollectorConfig c)
      : peldorSLTSAInstance_(std::move(c.peldorSltsaInstance)),
        peldorRsrcId_(std::move(*c.peldorRsrcId)),
        retryInterval_(c.retryIntervalSec != 0
                           ? base::Duration(std::chrono::seconds(c.retryIntervalSec))
                           : sleepBeforeRetry),
        providerPool_(std::move(c.providerPool)),
        inventory_(std::move(c.inventory)),
        actionOnPanic_(std::move(c.actionOnPanic)),
        oapDataDispatcher_(std::move(c.oapDataDispatcher)),
        telemetry_(std::move(c.telemetry)),
        clientId_("peldor_gateway_" + c.gatewayID),
        clock_(*c.clock) {
    // The context must be in place before the thread starts, because run() uses it from its first
    // wait on.
    std::tie(childCtx_, childCtxCancelFunc_) = base::WithCancel(c.ctx);
    task_ = std::jthread([this] { run(); });
  }

  ~peldorDataCollector() override {
    // The cancel has to precede the join: run() takes no stop token, so a waiting or reading loop
    // learns of the stop from childCtx_, and joining first could block for good.
    stopDataCollection();
    task_.join();
  }

  // The peer collector follows no acquisition specs.
  std::set<dbs::DbID> getAcqSpecIds() const override { return {}; }
  // Only signals the task, which may still be running on return; taskEnded tells when it is done.
  void stopDataCollection() override { childCtxCancelFunc_(); }
  void updateAcqSpecIds(const Event&) override {}
  bool taskEnded() const override { return ended_.load(); }

 private:
  // Each round opens a stream and reads it to its end. An exception from the opening steps leaves
  // opened false, so once the handler has returned the task ends instead of trying again. An
  // exception while reading comes back as an ordinary outcome, and the loop goes on.
  void run() {
    bool startImmediately = true;
    for (;;) {
      bool opened = false;
      try {
        opened = startDataCollectionWithRetry(startImmediately);
      } catch (...) {
        util::recoverable::GenericPanicHandler(std::current_exception(), actionOnPanic_);
      }
      if (!opened) break;
      const readOutcome outcome = collectDataRecovering();
      if (outcome.cancelled) break;
      // Counted for each reading that ended other than by cancellation, including one that had
      // delivered data.
      telemetry_->errorDuringDataCollectionCountInc();
      startImmediately = outcome.startImmediately;
    }
    ended_ = true;
  }

  // True once a stream is open; false when the collector was stopped first.
  bool startDataCollectionWithRetry(bool startImmediately) {
    const auto& logger = Loggers().Logger();
    // Only the first wait can be zero. With an interval of 30 s and startImmediately true, the
    // openings are tried after waits of 0, 30, 30 seconds and so on.
    base::Duration wait = startImmediately ? base::Duration{0} : retryInterval_;
    for (;;) {
      if (!sleepUnlessEnded(wait, clock_, childCtx_)) {
        logger.Info("Peldor data collection has been cancelled");
        return false;
      }
      logger.Debug("Triggering periodic start peldor data collection");
      base::Error err = startDataCollection();
      if (!err) return true;
      logger.Error("Exception in starting peldor data collection", plogger::Err(err));
      wait = retryInterval_;
    }
  }

  // Success leaves the new stream in streamData_ for collectData. A failed pool lookup is only
  // logged, while a failed GetStream also raises the opening-error counter.
  base::Error startDataCollection() {
    const auto& logger = Loggers().Logger();
    // The pool is asked again at every attempt; no proxy is kept between openings.
    auto [proxy, poolErr] = providerPool_->GetByObj(peldorRsrcId_, peldorSLTSAInstance_,
                                                    propool::usage::NotCategorized);
    if (poolErr) {
      logger.Error("Exception in getting propool instance", plogger::Err(poolErr));
      return poolErr;
    }
    statsprovider::StreamSpec spec;
    spec.ClientId = clientId_;
    spec.Buffer = peldorStreamBuffer;
    auto [stream, streamErr] = proxy->GetStream(childCtx_, nullptr, spec);
    if (streamErr) {
      logger.Error("Exception in creating stream for peldor data collection",
                   plogger::Err(streamErr));
      telemetry_->errorOpeningStreamCountInc();
      return streamErr;
    }
    streamData_ = std::move(stream);
    return {};
  }

  // A panic while reading is logged and recovered whatever the configured action; the stream is
  // opened again after the retry interval, so that the peer is not left uncollected.
  readOutcome collectDataRecovering() {
    try {
      return collectData();
    } catch (...) {
      util::recoverable::GenericPanicHandler(std::current_exception(),
                                             util::recoverable::OnPanicRecoverSilently);
      return {.startImmediately = false};
    }
  }

  readOutcome collectData() {
    const auto& logger = Loggers().Logger();
    // Takes the handler out of the member and resets it, so that nothing of this stream is left
    // there for the next round.
    statsprovider::StreamHandler stream = std::move(streamData_);
    streamData_ = {};
    // Created before the first step that can leave the function, so that a return or an exception
    // further down cancels the stream.
    streamCanceller cancelStream(std::move(stream.CancelFunc));
    // A null result means the handler does not carry a channel of the expected type. Panic then
    // leaves by an exception that collectDataRecovering catches, so the stream is opened again
    // after the retry interval.
    std::shared_ptr<ResultQueue> data = stream.DataChan.Get<ResultQueue>();
    if (data == nullptr) {
      logger.Panic("Error in casting the data result channel from the peldor stream.");
    }
    std::shared_ptr<ErrorQueue> errs = stream.ErrChan.Get<ErrorQueue>();
    if (errs == nullptr) {
      logger.Panic("Error in casting the error result channel from the peldor stream.");
    }

    bool dataReceived = false;
    // The select writes what it receives into these two, so they are declared before it and must
    // outlive it.
    std::optional<DataStreamResult> result;
    std::optional<base::Error> streamErr;
    base::Select sel;
    // Two channels are watched, so one index is enough: whatever is not kData came from the error
    // channel.
    const int kData = sel.Recv(*data, &result);
    sel.Recv(*errs, &streamErr);
    for (;;) {
      base::SelectResult got = sel.Wait(childCtx_);
      if (got.Ended()) {
        logger.Info("Peldor data collection has been cancelled");
        return {.cancelled = true};
      }
      if (got.index == kData) {
        // The data channel was closed. If it had delivered, the reopening comes at once; if
        // nothing had arrived, the retry interval keeps a peer that closes each stream straight
        // away from being asked in a tight loop.
        if (!got.ok) {
          logger.Error(
              "Error in receiving the data from the peldor stream result channel. Retrying...");
          return {.startImmediately = dataReceived};
        }
        if (!post(*result)) return {.startImmediately = true};
        // Also reached when the dispatcher refused the result, because post returns true for that:
        // what counts is that the peer delivered.
        dataReceived = true;
        continue;
      }
      // A reported error and a closed error channel both end the reading, and the wait follows the
      // same rule as for a closed data channel.
      if (got.ok) {
        logger.Error("Error in data collection from the peldor stream. Retrying...",
                     plogger::Err(*streamErr));
      } else {
        logger.Error("Error channel from the peldor stream is closed. Retrying...");
      }
      return {.startImmediately = dataReceived};
    }
  }

  // False for a result that is not a text or whose DURV text cannot be read: the stream is
  // opened again. A result the dispatcher refuses is dropped and reading goes on.
  bool post(const DataStreamResult& result) {
    const auto& logger = Loggers().Logger();
    // The cast of a null pointer gives null, so a result without data fails this test as well. The
    // text is borrowed from the result, which the caller keeps until post returns.
    const auto* text = dynamic_cast<const dwixruntime::data::StringValue*>(result.Data.get());
    if (text == nullptr) {
      logger.Error("Unable to convert the raw data to string");
      return false;
    }
    const bool durv = result.Provider.Provider.Type_ == pcommon::RsrcTypeDurv.value;
    std::string converted;
    if (durv) {
      // Parsed before the payload is built, so an unreadable DURV text posts nothing.
      auto [parsed, err] = parsePrometheusResponse(text->Value());
      if (err) return false;
      converted = std::move(parsed);
    }
    auto payload = std::make_shared<oapdatadispatcher::DataPayload>();
    payload->Provider = resourceIdOf(result.Provider.Provider);
    payload->Appliance = getApplianceRsrcId(childCtx_, *inventory_, result.Provider);
    payload->Data = base::json::RawMessage(durv ? std::move(converted) : text->Value());
    // The payload is given away here, so the log lines below read from the result instead.
    const bool accepted = oapDataDispatcher_->PostData(std::move(payload));
    // The level is tested first to spare the encoding of the provider for each result when debug
    // logging is off.
    if (logger.Enabled(plogger::Level::Debug)) {
      logger.Debug("Received data from peldor stream",
                   plogger::Any("provider", providerJson(result.Provider)),
                   plogger::String("peldorData", text->Value()));
    }
    if (durv) telemetry_->successPostDurvDataCountInc();
    if (accepted) {
      telemetry_->successPostDataCountInc();
    } else {
      logger.Warn("Posting of data to oap dispatcher failed",
                  plogger::String("rsrcId", peldorRsrcId_.String()));
      telemetry_->dataSpillDuringPostDataCountInc();
    }
    return true;
  }

  const std::shared_ptr<const slthelper::PeldorSLTSA> peldorSLTSAInstance_;
  const pcommon::RsrcId peldorRsrcId_;
  const base::Duration retryInterval_;
  const std::shared_ptr<propool::ProviderProxyPool> providerPool_;
  const std::shared_ptr<slthelper::SLTInventoryHelper> inventory_;
  const util::recoverable::ActionOnPanic actionOnPanic_;
  const std::shared_ptr<oapdatadispatcher::Interface> oapDataDispatcher_;
  const std::shared_ptr<const peldorTelemetry> telemetry_;
  const std::string clientId_;
  base::Clock& clock_;
  base::Context childCtx_;
  base::CancelFunc childCtxCancelFunc_;
  // Written by the opening step, then taken by the reading that follows it; one task does both.
  statsprovider::StreamHandler streamData_;
  // Atomic because the task writes it while other threads may ask taskEnded.
  std::atomic<bool> ended_ = false;
  std::jthread task_;
};

}  // namespace

base::Result<std::shared_ptr<collectorInterface>> initPeerCollector(const Config& config,
                                                                    const base::Context& ctx) {
  return initPeldorTypeCollector({
      .providerPool = config.ProviderPool,
      .sltsaHelper = config.SltsaHelper,
      .inventory = config.Inventory,
      .retryIntervalSec = config.RetryIntervalSec,
      .ctx = ctx,
      .actionOnPanic = config.ActionOnPanic,
      .oapDataDispatcher = config.OapDataDispatcher,
      .telemetry = std::make_shared<const peldorTelemetry>(),
      .gatewayID = config.GatewayID,
      .clock = config.Clock,
  });
}

// c.inventory must not be null. A null sltsaHelper comes back as an error from
// buildPeldorSLTSAInstance, before any task is started.
base::Result<std::shared_ptr<collectorInterface>> initPeldorTypeCollector(
    const peldorTypeDataCollectorConfig& c) {
  pcommon::RsrcId rid{pcommon::RsrcTypePeldor, c.inventory->GetSltUUID(c.ctx), "guid"};
  auto [instance, err] = buildPeldorSLTSAInstance(c.ctx, c.sltsaHelper.get());
  if (err) return {nullptr, err};
  return startPeldorCollector({
      .peldorSltsaInstance = std::make_shared<const slthelper::PeldorSLTSA>(std::move(instance)),
      .peldorRsrcId = std::move(rid),
      .retryIntervalSec = c.retryIntervalSec,
      .providerPool = c.providerPool,
      .inventory = c.inventory,
      .ctx = c.ctx,
      .actionOnPanic = c.actionOnPanic,
      .oapDataDispatcher = c.oapDataDispatcher,
      .telemetry = c.telemetry,
      .gatewayID = c.gatewayID,
      .clock = c.clock,
  });
}

base::Result<slthelper::PeldorSLTSA> buildPeldorSLTSAInstance(const base::Context& ctx,
                                                              slthelper::SLTSAHelper* sltsaHelper) {
  if (sltsaHelper == nullptr) return {{}, base::Error::New("empty sltsa helper")};
  const std::string endpoint = sltsaHelper->GetSltsaEndpointURL(ctx);
  // This parser also takes relative references, so a text without a host can pass it; the port
  // test below then turns it away.
  auto url = boost::urls::parse_uri_reference(endpoint);
  if (!url) {
    return {{}, base::Error::New("parse \"" + endpoint + "\": " + url.error().message())};
  }
  // No default port is derived from the scheme. Host sa1 without a port gives "address sa1:
  // missing port in address", while sa1 with port 8443 gives DNSName "sa1" and Port "8443".
  if (!url->has_port()) {
    return {{},
            base::Error::New("address " + std::string(url->encoded_host_and_port()) +
                             ": missing port in address")};
  }
  slthelper::PeldorSLTSA instance;
  // An IPv6 host comes without its square brackets here.
  instance.DNSName = url->host_address();
  instance.Port = std::string(url->port());
  return {std::move(instance), {}};
}

base::Result<std::shared_ptr<collectorInterface>> startPeldorCollector(
    peldorDataCollectorConfig c) {
  // The constructor dereferences the id, so an empty one has to be turned away first. On success
  // the task has already been started when the pointer is returned.
  if (c.peldorSltsaInstance == nullptr || !c.peldorRsrcId) {
    Loggers().Logger().Error("Nil values supplied for init peldor collector");
    return {nullptr, util::recoverable::NilArgumentsError()};
  }
  return {std::make_shared<peldorDataCollector>(std::move(c)), {}};
}

pcommon::ResourceID getApplianceRsrcId(const base::Context& ctx,
                                       slthelper::SLTInventoryHelper& inventory,
                                       const DataStreamProviderIdentifier& provider) {
  // The inventory is asked only for a result that names no appliance.
  if (provider.Appliance) return resourceIdOf(*provider.Appliance);
  return {.Key = {}, .Type = "SLTSA", .Scheme = "guid", .IDValue = inventory.GetSltUUID(ctx)};
}

}  // namespace peldor::collectionmgr
