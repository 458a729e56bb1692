/*
 * Keeps one websocket connection alive and writes payloads to it, using three threads. The manager
 * opens a connection and starts a reader and a writer on it; the writer takes payloads from the
 * shared channel, while the reader only waits for the connection to fail. Whichever side ends
 * first, the path is the same: the connection closes, the reader's read fails, the reader signals
 * the manager, and the manager joins both threads and connects again. A payload caught by a
 * closing connection waits in a one-place store and is written first on the next one.
 */
#include "oapdatadispatcher/wss_worker.h"

#include <tuple>

#include "base/sync/timer.h"
#include "oapdatadispatcher/logger.h"
#include "oapdatadispatcher/payload.h"
#include "plogger/field.h"

namespace peldor::oapdatadispatcher {
namespace {

constexpr std::string_view authHeader = "Authorization";
constexpr std::string_view authHeaderValPrefix = "Bearer ";
// One connection attempt, handshake included.
constexpr base::Duration reqTimeout = std::chrono::seconds(60);
constexpr base::Duration handshakeTimeout = std::chrono::seconds(45);
constexpr bool defaultEnableCompression = true;
constexpr int closeNormalClosure = 1000;
// The text of a write whose compressed form ended badly: the connection is closing under it.
constexpr std::string_view errCloseEndOfBytes =
    "websocket: internal error, unexpected bytes at end of flate stream";

// A failed write that says the connection is closing rather than that the payload is bad.
bool IsConnectionClosure(const base::Error& err) {
  // Decides the fate of the payload in dispatchData: after one of these errors it is kept for the
  // next connection, after any other it is dropped. The second error is recognized by its text, so
  // the constant must match that text exactly.
  return err == base::http::ErrCloseSent || err.Text() == errCloseEndOfBytes;
}

plogger::Field ProviderField(const DataPayload& payload) {
  return plogger::Any("provider", ProviderJSON(payload));
}

}  // namespace

// Counter names carry the worker's id, for example
// "oapdatadispatcher.HOST-worker-0.write-failed-count".
wssWorker::Telemetry::Telemetry(const std::string& workerID) {
  auto counter = [&](std::string_view name) {
    return introspect::GetOrCreateTelemetryCounter("oapdatadispatcher." + workerID + "." +
                                                   std::string(name));
  };
  writeFailed = counter("write-failed-count");
  writeSucceeded = counter("write-succeeded-count");
  resetWorker = counter("reset-worker-count");
  connEstablishFailed = counter("conn-establish-failed-count");
  readersCreated = counter("readers-created");
  readersClosed = counter("readers-closed");
  writersCreated = counter("writers-created");
  writersClosed = counter("writers-closed");
}

// telemetry_ is built from the member workerID_, not from config.workerID, which has been moved
// from by then. This relies on workerID_ being declared before telemetry_.
wssWorker::wssWorker(wssWorkerConfig config)
    : workerID_(std::move(config.workerID)),
      ctx_(std::move(config.ctx)),
      actionOnPanic_(std::move(config.actionOnPanic)),
      getKXQTokenFunc_(std::move(config.getKXQTokenFunc)),
      url_(std::move(config.url)),
      dataUnbuffChan_(std::move(config.dataUnbuffChan)),
      connRetryInterval_(config.connRetryInterval == 0
                             ? defaultConnRetryInterval
                             : base::Duration(std::chrono::seconds(config.connRetryInterval))),
      clock_(*config.clock),
      telemetry_(workerID_) {
  dialer_.handshake_timeout = handshakeTimeout;
  if (!config.proxyURL.empty()) {
    dialer_.proxy_url = std::move(config.proxyURL);
    Log().Info("Proxy configuration is provided in the config, hence setting it in dialer",
               plogger::String("workerID", workerID_));
  }
  // Unset gives value_or(false), negated to true, so compression is on by default; true turns it
  // off and false leaves it on.
  dialer_.compression = !config.disableCompression.value_or(!defaultEnableCompression);
  Log().Debug("Enable compression for dialer",
              plogger::Bool("EnableCompression", dialer_.compression),
              plogger::String("workerID", workerID_));
  Log().Debug("Worker configuration", plogger::String("workerID", workerID_),
              plogger::Duration("connRetryInterval", connRetryInterval_));
  // Started last, when the dialer is fully set up, since the new thread dials at once. Connecting
  // happens there, so the constructor does not wait for it.
  manager_ = std::jthread([this] { manageWorker(); });
}

wssWorker::~wssWorker() {
  // The manager goes first because it assigns writer_ and reader_; only after it has ended can
  // they be examined here. The writer is next, as its closing of the connection is what lets the
  // reader finish. ctx must have ended already, or the first join blocks.
  if (manager_.joinable()) manager_.join();
  if (writer_.joinable()) writer_.join();
  if (reader_.joinable()) reader_.join();
}

std::unique_ptr<wssWorker> startWssWorker(wssWorkerConfig config) {
  return std::make_unique<wssWorker>(std::move(config));
}

void wssWorker::manageWorker() {
  // The first connection is made by the same function as later ones, so there is a single place
  // that starts readers and writers.
  auto reset = util::recoverable::Func([this] { resetWorker(); }, actionOnPanic_);
  reset();
  for (;;) {
    // Each reader sends one signal when its connection ends, and each signal leads to one reset.
    // The end of ctx_ leaves the loop.
    if (connClosedChan_.Recv(ctx_).status == base::RecvStatus::kCanceled) break;
    reset();
  }
  Log().Info("Received stop signal", plogger::String("workerID", workerID_));
}

void wssWorker::resetWorker() {
  telemetry_.resetWorker->Inc(1);
  Log().Debug("Resetting the worker", plogger::String("workerID", workerID_));
  // Empty on the first reset. Later it must run before the join below: a writer idle in its
  // receive would not notice that the connection is gone, and the join would hang.
  if (childCtxCancelFunc_) childCtxCancelFunc_();
  // The old writer closes its connection as it ends, and the old reader has already given its
  // end signal (that is what brought us here), so both end now.
  if (writer_.joinable()) writer_.join();
  if (reader_.joinable()) reader_.join();
  conn_.reset();
  if (establishConn()) {
    Log().Info("Stop signal is received, hence skipping the reader and writer creation",
               plogger::String("workerID", workerID_));
    return;
  }
  // Each thread holds its own reference to the connection, so the connection lives until both are
  // done with it, whatever happens to conn_.
  reader_ = std::jthread([this, conn = conn_] { listenOnChannel(conn); });
  // A child context for each writer lets a reset stop this writer alone, while the end of ctx_
  // stops it as well.
  auto [writerCtx, cancel] = base::WithCancel(ctx_);
  childCtxCancelFunc_ = cancel;
  writer_ = std::jthread([this, conn = conn_, writerCtx] { sendData(conn, writerCtx); });
}

bool wssWorker::establishConn() {
  auto failed = [this](std::string_view message, const base::Error& err) {
    Log().Error(message, plogger::Err(err), plogger::String("workerID", workerID_));
  };
  auto succeeded = [this] {
    Log().Info("Successfully created wss connection", plogger::String("workerID", workerID_));
    return false;
  };
  for (bool first = true;; first = false) {
    if (ctx_.IsDone()) return true;
    // The first attempt starts at once and later ones wait for the retry interval. The end of ctx_
    // cuts the wait short.
    if (!first && !base::Sleep(ctx_, connRetryInterval_, clock_)) return true;
    // One round tries the cached token first. Only a 401 answer leads to a second dial with a
    // renewed token, in the same round and without waiting; other failures leave the token alone
    // and go to the next round.
    auto [token, err] = getKXQTokenFunc_(false);
    if (err) {
      failed("Error occurred while getting the kxq token", err);
    } else if (ConnAttempt a = createConn(token); !a.err) {
      return succeeded();
    } else if (!a.unauthorized) {
      failed("Error occurred while creating wss connection", a.err);
    } else if (auto [fresh, renewErr] = getKXQTokenFunc_(true); renewErr) {
      failed("Error occurred while getting new kxq token", renewErr);
    } else if (ConnAttempt again = createConn(fresh); !again.err) {
      return succeeded();
    } else {
      failed("Error occurred while creating wss connection", again.err);
    }
    // Each failure path above ends here, so a round counts once even if both of its dials failed.
    telemetry_.connEstablishFailed->Inc(1);
  }
}

wssWorker::ConnAttempt wssWorker::createConn(const std::string& token) {
  // A copy for this attempt, so the token is set on the copy and dialer_ never holds one.
  base::http::WsDialOptions options = dialer_;
  options.header.Set(std::string(authHeader), std::string(authHeaderValPrefix) + token);
  auto [attemptCtx, cancel] = base::WithTimeout(ctx_, reqTimeout);
  auto [conn, response, err] = base::http::DialWebsocket(attemptCtx, url_, options);
  // Read before cancel(), because after it the context would report an end even for a successful
  // dial.
  base::Error ended = attemptCtx.Err();
  cancel();
  // A timeout or stop counts as failure even if the dial returned a connection, which is then not
  // stored. It is never reported as unauthorized, so no token renewal follows.
  if (ended) return {false, err ? err : ended};
  if (err) return {response.status == 401, err};
  if (!conn) return {false, base::Error::New("received nil wss connection handler")};
  conn_ = std::move(conn);
  return {false, {}};
}

void wssWorker::sendData(std::shared_ptr<base::http::WsConn> conn, base::Context writerCtx) {
  telemetry_.writersCreated->Inc(1);
  std::string buffer;
  // Returning from this lambda ends only the writing; the closing steps after it run on every
  // return path.
  [&] {
    // The payload left over from the last connection goes out before new ones are taken. This also
    // empties the store, which dispatchData needs if it has to put a payload back.
    if (auto unsent = dataUnSent_.TryRecv()) {
      if (!dispatchData(*conn, writerCtx, std::move(*unsent), buffer)) return;
    }
    for (;;) {
      // Waits for the next payload to be handed over, or for a reset or stop to end writerCtx.
      auto next = dataUnbuffChan_.Recv(writerCtx);
      if (!next.ok()) {
        Log().Info("Received stopped signal", plogger::String("workerID", workerID_));
        return;
      }
      if (!dispatchData(*conn, writerCtx, std::move(*next.item), buffer)) return;
    }
  }();
  telemetry_.writersClosed->Inc(1);
  Log().Info("Closing the wss connection", plogger::String("workerID", workerID_));
  // ErrCloseSent means a close message has already gone out, so it is not worth a warning.
  if (base::Error err = conn->WriteClose(closeNormalClosure);
      err && err != base::http::ErrCloseSent) {
    Log().Warn("Error occurred while writing the close message", plogger::Err(err),
               plogger::String("workerID", workerID_));
  }
  // The reader reads with a context that never ends, so closing the connection is what releases
  // it. Without this, joining the reader would hang.
  if (base::Error err = conn->Close()) {
    Log().Warn("Error occurred while closing the connection", plogger::Err(err),
               plogger::String("workerID", workerID_));
  }
}

bool wssWorker::dispatchData(base::http::WsConn& conn, const base::Context& writerCtx,
                             PayloadRef payload, std::string& buffer) {
  // The caller's buffer is cleared, not replaced, so its memory can serve one payload after
  // another.
  buffer.clear();
  base::Error err = AppendPayloadJSON(buffer, *payload);
  if (!err) {
    // Each message is the JSON followed by a newline, as Go's Encoder ends a value.
    buffer.push_back('\n');
    err = conn.WriteText(writerCtx, buffer);
  }
  if (!err) {
    telemetry_.writeSucceeded->Inc(1);
    return true;
  }
  if (IsConnectionClosure(err)) {
    // Not counted as a failed write, since the payload is stored below and tried again on the next
    // connection.
    Log().Debug("Failed sending data on wire due to connection closure", plogger::Err(err),
                ProviderField(*payload), plogger::String("workerID", workerID_));
    // The store is empty: it is emptied before this writer's first write.
    std::ignore = dataUnSent_.TrySend(std::move(payload));
    return false;
  }
  telemetry_.writeFailed->Inc(1);
  Log().Error("Failed to send the data payload", plogger::Err(err), ProviderField(*payload),
              plogger::String("workerID", workerID_));
  return false;
}

// Runs until a read fails. The signal to the manager must stay its last step: the manager joins
// this thread after receiving it, and the channel has no room, so a second send would wait for a
// manager that is itself waiting here.
void wssWorker::listenOnChannel(std::shared_ptr<base::http::WsConn> conn) {
  telemetry_.readersCreated->Inc(1);
  base::Error err;
  // The platform's messages carry nothing for us; reading answers its pings and its close.
  while (!err) err = conn->Read(base::Context::Background()).err;
  Log().Error("Error occured while reading from the connection", plogger::Err(err),
              plogger::String("workerID", workerID_));
  telemetry_.readersClosed->Inc(1);
  // Dropped once the worker has stopped.
  std::ignore = connClosedChan_.Send(ctx_, {});
}

}  // namespace peldor::oapdatadispatcher
