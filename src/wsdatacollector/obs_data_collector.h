// The collector behind StartObsDataCollector: the managing task's steps (reset, establish,
// dial, login) and the reading task. Internal to the package.
#pragma once

#include <memory>
#include <thread>

#include "base/errors/error.h"
#include "base/http/websocket/websocket.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "wsdatacollector/auth_payload.h"
#include "wsdatacollector/wsdatacollector.h"

namespace peldor::wsdatacollector {

// "received nil observability agent websocket connection handler".
extern const base::Error errNilConn;

class obsDataCollector {
 public:
  obsDataCollector(const base::Context& ctx, const Config& config);
  // Waits for the reading task; the context must have ended.
  ~obsDataCollector();
  obsDataCollector(const obsDataCollector&) = delete;
  obsDataCollector& operator=(const obsDataCollector&) = delete;

  // The managing task: a reset at once, then one after each signal of a reading task, until
  // the context ends. Each reset runs under the recovery wrapper.
  void manageDataCollection();

 private:
  void resetCollector();
  // True when the context ended before a connection was made and logged in.
  bool establishConn();
  base::Error createConn();
  base::Error sendAuthorizationPayload();
  void closeConn();
  // The reading task's loop over `conn`; it ends at the stop, a failed read or a record too
  // long.
  void collectData(base::http::RawConn& conn);
  // Hands one record to the dispatcher, or logs why it cannot.
  void post(const std::string& record);

  const base::Context ctx_;
  const Config config_;
  const authSource auth_;
  // Asks the managing task to replace the connection; capacity 0.
  base::Chan<bool> connClosedChan_;
  // Replaced only by the managing task while no reading task runs.
  std::unique_ptr<base::http::RawConn> conn_;
  std::jthread reader_;
};

}  // namespace peldor::wsdatacollector
