/*
 * Keeps a logged-in connection to the agent and turns the records read from it into dispatcher
 * payloads. manageDataCollection runs resetCollector, which joins the old reader, closes its
 * connection, stays in establishConn until dial and login both succeed, and starts a new reader.
 * That reader runs collectData, passes each record to post, and at its end signals through
 * connClosedChan_ for the next reset. conn_ has no lock: the order join, close, dial, start is
 * what keeps the two tasks from using it at once.
 */
#include "wsdatacollector/obs_data_collector.h"

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "base/http/websocket/record_reader.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/json/raw_message.h"
#include "base/reflect/type_of.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "base/utf8/utf8.h"
#include "pcommon/rsrc_id.h"
#include "plogger/field.h"
#include "wsdatacollector/logger.h"

namespace peldor::wsdatacollector {

// One record of the agent.
struct observabilityAgentData {
  // Optional, so that post can tell a record without a provider and skip it.
  std::optional<pcommon::ResourceID> Provider;
  base::json::RawMessage Data;
};
PELDOR_RECORD(observabilityAgentData, "wsdatacollector",
              PELDOR_FIELD(Provider, R"(json:"provider")"), PELDOR_FIELD(Data, R"(json:"data")"))

const base::Error errNilConn =
    base::Error::New("received nil observability agent websocket connection handler");

namespace {

using base::http::RecordFailure;

plogger::Field payloadSize(std::size_t n) { return plogger::Uint("payload_size", n); }

}  // namespace

obsDataCollector::obsDataCollector(const base::Context& ctx, const Config& config)
    : ctx_(ctx),
      config_(config),
      auth_{.username = config.Username,
            .peldorAgentContext = config.PeldorAgentContext,
            .agentSessionID = config.AgentSessionID,
            .passwordFilePath = config.PasswordFilePath} {}

// Nothing here ends ctx_, so with a live context this join would last as long as the reader goes
// on reading.
obsDataCollector::~obsDataCollector() {
  if (reader_.joinable()) reader_.join();
}

void obsDataCollector::manageDataCollection() {
  auto reset = util::recoverable::Func([this] { resetCollector(); }, config_.ActionOnPanic);
  reset();
  while (connClosedChan_.Recv(ctx_).ok()) reset();
  // The last reader sees the ended context, closes its connection and has its Send cut short, so
  // this join comes to an end.
  if (reader_.joinable()) reader_.join();
}

void obsDataCollector::resetCollector() {
  const auto& logger = Loggers().Logger();
  logger.Info("Resetting the observability data collector");
  // The reader has signalled and is on its way out.
  if (reader_.joinable()) reader_.join();
  // Must follow the join, because the reader works on a raw pointer to this connection. On the
  // first reset there is neither a reader nor a connection, and both steps do nothing.
  closeConn();
  if (establishConn()) {
    logger.Info("Stop signal is received, hence skipping the reader and writer creation");
    return;
  }
  // The pointer stays valid for the whole task, since conn_ is reset only after this thread has
  // been joined.
  reader_ = std::jthread([this, conn = conn_.get()] {
    util::recoverable::Func([this, conn] { collectData(*conn); }, config_.ActionOnPanic)();
    // Every end but the stop asks for a new connection; at the stop nobody takes the signal, and
    // the context is the way out.
    std::ignore = connClosedChan_.Send(ctx_, true);
  });
}

// Each round dials and logs in, and returns only on success or at the end of the context. A
// connection whose login failed is closed before the wait, so the next round starts without one.
bool obsDataCollector::establishConn() {
  const auto& logger = Loggers().Logger();
  for (;;) {
    if (ctx_.IsDone()) return true;
    if (base::Error err = createConn()) {
      logger.Error("Error occurred while creating websocket connection with observability agent",
                   plogger::Err(err), plogger::String("url", config_.ObsEndpointUrl));
    } else {
      logger.Info("Successfully created websocket connection with observability agent");
      if (base::Error authErr = sendAuthorizationPayload()) {
        logger.Error("Error sending Authorization payload to observability agent",
                     plogger::Err(authErr));
        closeConn();
      } else {
        logger.Info("Successfully sent Auth payload to observability agent");
        return false;
      }
    }
    // A failed dial and a failed login both wait here. The end of the context cuts the wait short
    // and is reported as the stop.
    base::Timer wait(config_.ReconnectWait, *config_.Clock);
    base::Select sel;
    sel.Recv(wait.C());
    if (sel.Wait(ctx_).Ended()) return true;
  }
}

base::Error obsDataCollector::createConn() {
  // Derived from ctx_, so the dial ends at the handshake limit or at the stop, whichever comes
  // first.
  auto [dialCtx, release] = base::WithTimeout(ctx_, config_.HandshakeLimit, *config_.Clock);
  base::http::WsDialResult<base::http::RawConn> dialed =
      base::http::DialWebsocketRaw(dialCtx, config_.ObsEndpointUrl, config_.Dialer);
  // Read before release(), which ends dialCtx itself and would make every dial look cut short.
  base::Error ended = dialCtx.Err();
  release();
  // The context's end outranks the dial's own result: a connection that arrived just as the limit
  // passed is closed and not used.
  if (ended) {
    if (dialed.conn) dialed.conn->Close();
    return ended;
  }
  if (dialed.err) return dialed.err;
  if (!dialed.conn) return errNilConn;
  conn_ = std::move(dialed.conn);
  return {};
}

base::Error obsDataCollector::sendAuthorizationPayload() {
  auto [payload, err] = getAuthPayload(auth_);
  // Returns before anything is written; establishConn then closes the open connection.
  if (err) return err;
  return conn_->Write(ctx_, authPayloadLine(payload));
}

void obsDataCollector::closeConn() {
  if (!conn_) return;
  conn_->Close();
  conn_.reset();
}

void obsDataCollector::collectData(base::http::RawConn& conn) {
  const auto& logger = Loggers().Logger();
  base::http::PrefixedRecordReader reader(conn);
  for (;;) {
    if (ctx_.IsDone()) {
      logger.Info("Received stop signal, hence closing the connection");
      conn.Close();
      return;
    }
    base::http::PrefixedRecord record = reader.Next(ctx_, maxPayloadSizeInBytes);
    if (record.failure == RecordFailure::kNone) {
      post(record.payload);
      continue;
    }
    // A read cut short by the end of the context is the stop, seen at the top of the loop.
    if (ctx_.IsDone()) continue;
    if (record.failure == RecordFailure::kTooLarge) {
      logger.Warn("Dropping a payload received with size greater than configured to handled",
                  payloadSize(record.length),
                  plogger::Uint("max_payload_size_allowed_in_bytes", maxPayloadSizeInBytes));
    } else {
      logger.Error("Error occured while reading from the connection", plogger::Err(record.err));
    }
    // The connection is left open here and closed by the next reset. After a record too long there
    // is no reading on: its payload is still in the stream, so the next four bytes would not be a
    // length.
    return;
  }
}

void obsDataCollector::post(const std::string& record) {
  const auto& logger = Loggers().Logger();
  observabilityAgentData data;
  if (base::Error err = base::json::Unmarshal(record, data, {.max_size = maxPayloadSizeInBytes})) {
    logger.Error("Failed to unmarshal payload received", plogger::Err(err),
                 payloadSize(record.size()));
    // The raw content goes out at debug level only; the error line above carries just its size. An
    // empty record also ends up here, as it is not JSON.
    logger.Debug("Byte Array where unmarshal failed", plogger::String("data", record),
                 payloadSize(record.size()),
                 plogger::Bool("is_valid_utf8", base::utf8::Valid(record)));
    return;
  }
  if (!data.Provider) {
    // The dispatcher routes by the provider's type and could not deliver it.
    logger.Error("Skipping a payload received without a provider", payloadSize(record.size()));
    return;
  }
  // Guards the cost of encoding the record again for a line that would not be written.
  if (logger.Enabled(plogger::Level::Debug)) {
    auto [text, err] = base::json::Marshal(data);
    logger.Debug("Posting Data", plogger::Any("post_data", err ? "null" : text),
                 payloadSize(record.size()));
  }
  auto payload = std::make_shared<oapdatadispatcher::DataPayload>();
  // These moves empty `data`, so they must stay below the debug encoding that reads it.
  payload->Provider = std::move(data.Provider);
  payload->Data = std::move(data.Data);
  // A refused payload is lost: the dispatcher has logged or counted why.
  std::ignore = config_.OapDataDispatcher->PostData(std::move(payload));
}

}  // namespace peldor::wsdatacollector
