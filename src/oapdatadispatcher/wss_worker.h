// A websocket worker: owns one connection to the agent platform for one resource type, takes
// payloads from the type's hand-off while a writer runs, and opens a new connection whenever the
// current one ends, authenticating with the dispatcher's KXQ token. Internal to the dispatcher.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/websocket/websocket.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "introspect/telemetry.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "util/recoverable/recoverable.h"

namespace peldor::oapdatadispatcher {

using PayloadRef = std::shared_ptr<DataPayload>;
// The dispatcher's token operation: the cached token, or a fresh one when `renew` is set or none
// is cached.
using GetKXQTokenFunc = std::function<base::Result<std::string>(bool renew)>;

inline constexpr base::Duration defaultConnRetryInterval = std::chrono::seconds(30);

struct wssWorkerConfig {
  std::string workerID;  // "HOST-worker-0", ...
  base::Context ctx;     // its end stops the worker
  util::recoverable::ActionOnPanic actionOnPanic;
  GetKXQTokenFunc getKXQTokenFunc;
  std::string url;
  base::Chan<PayloadRef> dataUnbuffChan;
  std::optional<bool> disableCompression;
  int connRetryInterval = 0;  // seconds; 0 for defaultConnRetryInterval
  std::string proxyURL;
  base::Clock* clock = &base::SystemClock();
};

class wssWorker {
 public:
  explicit wssWorker(wssWorkerConfig config);
  // Waits for the worker's tasks, which end once its context has ended.
  ~wssWorker();
  wssWorker(const wssWorker&) = delete;
  wssWorker& operator=(const wssWorker&) = delete;

 private:
  struct Telemetry {
    explicit Telemetry(const std::string& workerID);
    std::shared_ptr<introspect::Counter> writeFailed, writeSucceeded, resetWorker,
        connEstablishFailed, readersCreated, readersClosed, writersCreated, writersClosed;
  };
  struct ConnAttempt {
    bool unauthorized = false;
    base::Error err;
  };

  void manageWorker();
  void resetWorker();
  // True when the worker was stopped before a connection was made.
  bool establishConn();
  ConnAttempt createConn(const std::string& token);
  void sendData(std::shared_ptr<base::http::WsConn> conn, base::Context writerCtx);
  // False when the write failed, which ends the writer.
  bool dispatchData(base::http::WsConn& conn, const base::Context& writerCtx, PayloadRef payload,
                    std::string& buffer);
  void listenOnChannel(std::shared_ptr<base::http::WsConn> conn);

  const std::string workerID_;
  const base::Context ctx_;
  const util::recoverable::ActionOnPanic actionOnPanic_;
  const GetKXQTokenFunc getKXQTokenFunc_;
  const std::string url_;
  const base::Chan<PayloadRef> dataUnbuffChan_;
  // The payload to write first on the next connection.
  const base::Chan<PayloadRef> dataUnSent_{1};
  // The reader's signal that its connection has ended; no room.
  const base::Chan<std::monostate> connClosedChan_;
  base::http::WsDialOptions dialer_;
  base::Duration connRetryInterval_;
  base::Clock& clock_;
  Telemetry telemetry_;

  // Touched by the management task only.
  std::shared_ptr<base::http::WsConn> conn_;
  base::CancelFunc childCtxCancelFunc_;
  std::jthread reader_, writer_;

  std::jthread manager_;
};

std::unique_ptr<wssWorker> startWssWorker(wssWorkerConfig config);

}  // namespace peldor::oapdatadispatcher
