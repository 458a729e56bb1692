// The stream manager: fans the data of streamed providers out to the clients of the data-stream
// API. It runs on the appliance only.
//
// Two kinds of caller meet here:
//  - the collectors of streamed data call StreamDataHandler::PostData with the provider's
//    resource id and one message; the message goes to one bounded queue of the manager
//    (MaxDataBuffer results), from which one dispatch task offers it to every registered client;
//  - the data-stream API service calls StreamManager::Create once per client call, with a
//    StreamHandler (NewStreamhandler) carrying the client's context, its client id and the two
//    queues it streams back: results and errors. The manager puts every posted result on the
//    data queue of every registered client and closes both queues when the client's stream ends:
//    a later Create with the same client id (and user name) replaces it, its context ends, or the
//    manager shuts down. The service never closes them itself; the manager never puts anything
//    on the error queue.
//
// Every hand-over is an offer that never waits: a slow client misses results (counted as
// spills), it never holds up the collectors or the other clients.
//
// Threads: every member may be called from any thread. The manager owns its dispatch task and
// joins it when the last handle goes; ending the context given to Start shuts it down first.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/errors/error.h"
#include "base/json/value.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "pcommon/rsrc_id.h"
#include "streammgr/datastream/records.h"
#include "util/recoverable/recoverable.h"

namespace peldor::streammgr {

using datastream::DataStreamResult;

// The capacity of the manager's data queue, in results.
inline constexpr int MaxDataBuffer = 5000;

// One client of the data-stream API, as the data-stream service registers it. Immutable.
class StreamHandler {
 public:
  // The client's request context: its end means that the client has gone.
  const base::Context& ctx() const { return ctx_; }
  // The client id the API caller chose.
  const std::string& clientId() const { return clientId_; }
  // The client's results; its capacity is the client's buffer.
  const base::Chan<DataStreamResult>& dataChan() const { return dataChan_; }
  // The client's errors (capacity 1): the manager only closes it.
  const base::Chan<base::Error>& errChan() const { return errChan_; }

 private:
  friend std::shared_ptr<StreamHandler> NewStreamhandler(base::Context, std::string,
                                                         base::Chan<DataStreamResult>,
                                                         base::Chan<base::Error>);
  StreamHandler(base::Context ctx, std::string clientId, base::Chan<DataStreamResult> dataChan,
                base::Chan<base::Error> errChan)
      : ctx_(std::move(ctx)),
        clientId_(std::move(clientId)),
        dataChan_(std::move(dataChan)),
        errChan_(std::move(errChan)) {}

  const base::Context ctx_;
  const std::string clientId_;
  const base::Chan<DataStreamResult> dataChan_;
  const base::Chan<base::Error> errChan_;
};

// The only way to make a StreamHandler. The queues are handles shared with the caller, who reads
// them.
std::shared_ptr<StreamHandler> NewStreamhandler(base::Context ctx, std::string clientId,
                                                base::Chan<DataStreamResult> dataChan,
                                                base::Chan<base::Error> errChan);

// A kind of client specification the manager does not support.
struct UnsupportedClientSpec {
  std::string Kind;
};
// What Create accepts: a stream handler, or a kind it refuses.
using ClientSpec = std::variant<std::shared_ptr<StreamHandler>, UnsupportedClientSpec>;

// For the data-stream API service.
class StreamManager {
 public:
  virtual ~StreamManager() = default;
  // Registers the client under the stream id "stream-<client id>-<username>", first stopping
  // (closing the queues of) the client registered under that id before, if any. The client is
  // removed and stopped when its context ends; when that context has already ended, before
  // Create returns. A spec that is not a stream handler, or a null one, answers
  // "StreamMgrError:Supplied unsupported ClientSpec; args:map[]" (asStreamMgrErr gives its code)
  // and changes nothing. After shutdown the client is still registered but receives nothing.
  virtual base::Error Create(std::string_view username, const ClientSpec& spec) = 0;
};

// For the collectors of streamed data.
class StreamDataHandler {
 public:
  virtual ~StreamDataHandler() = default;
  // Queues one message of `provider` for every client without waiting: true when it entered the
  // manager's queue (which says nothing about the clients). False, counting nothing, for an
  // absent provider, for data the plain-JSON decoder refuses (logged) and after shutdown; false,
  // counted as a spill, when the queue is full. Collectors pass the message's JSON text as a
  // string value, which reaches the clients unchanged as a STRING value.
  virtual bool PostData(const pcommon::RsrcId* provider, const base::json::Value& data) = 0;
};

struct Config {
  // Run after a failure inside the dispatch task has been caught and logged; required.
  util::recoverable::ActionOnPanic ActionOnPanic{};
  // For tests: called by the dispatch task before it waits for each result, so a test can hold
  // it.
  std::function<void()> BeforeDispatchTakes{};
  // For tests: called by the dispatch task once the shutdown has ended.
  std::function<void()> AfterShutDown{};
};

struct Handles {
  std::shared_ptr<StreamManager> manager;
  std::shared_ptr<StreamDataHandler> handler;  // the same manager
};

// Starts the manager and its dispatch task and logs "Stream manager initialized successfully".
// Ending `ctx` shuts it down: every registered client's queues are closed, queued results are
// discarded and later posts are refused. A missing ActionOnPanic ends the process (fatal log).
Handles Start(const base::Context& ctx, Config config);

}  // namespace peldor::streammgr
