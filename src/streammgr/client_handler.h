// One registered client of the manager, and the view of all of them.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/sync/rw_lock.h"
#include "streammgr/streammgr.h"
#include "streammgr/telemetry.h"

namespace peldor::streammgr {

// Every member is safe to call from several threads at once.
class clientHandler {
 public:
  virtual ~clientHandler() = default;
  // The stream id it is registered under.
  virtual const std::string& getClientIdentifier() const = 0;
  // Tells this registration of its stream id from earlier and later ones.
  virtual const std::string& getHandlerIdentifier() const = 0;
  // Offers the result to the client without waiting: true when its queue took it.
  virtual bool postData(const DataStreamResult& result) = 0;
  // Closes the client's data queue, then its error queue; later calls do nothing.
  virtual void stop() = 0;
};

using clientHandlerPtr = std::shared_ptr<clientHandler>;

// Called with (stream id, handler identifier) when the client's context ends.
using streamClosureFunc = std::function<void(const std::string&, const std::string&)>;

class streamClientHandler final : public clientHandler {
 public:
  streamClientHandler(std::shared_ptr<const StreamHandler> spec, std::string clientIdentifier,
                      std::string handlerIdentifier, telemetry telemetry)
      : spec_(std::move(spec)),
        clientIdentifier_(std::move(clientIdentifier)),
        handlerIdentifier_(std::move(handlerIdentifier)),
        telemetry_(std::move(telemetry)) {}

  const std::string& getClientIdentifier() const override { return clientIdentifier_; }
  const std::string& getHandlerIdentifier() const override { return handlerIdentifier_; }
  // A full queue counts a client spill; a closed one answers false without counting.
  bool postData(const DataStreamResult& result) override;
  void stop() override;

 private:
  const std::shared_ptr<const StreamHandler> spec_;
  const std::string clientIdentifier_;
  const std::string handlerIdentifier_;
  const telemetry telemetry_;
  std::atomic<bool> stopped_{false};
};

// The registered clients by stream id, under one readers-writer lock. Besides the map it keeps
// the list of its handlers, made anew on every change, so that the dispatch of each result takes
// the list without copying it.
class clientHandlerView {
 public:
  using handlerList = std::shared_ptr<const std::vector<clientHandlerPtr>>;

  // Puts the handler under the id and returns the handler it displaced, if any.
  clientHandlerPtr addClientHandler(const std::string& streamId, clientHandlerPtr handler);
  // Removes and returns the entry of the id only when it carries `handlerIdentifier`.
  clientHandlerPtr deleteClientHandlerByhandlerIdentifierIfExists(
      const std::string& streamId, const std::string& handlerIdentifier);
  // The handlers registered at this moment, in no fixed order; never null.
  handlerList getAllClientHandlers();

 private:
  // Makes the list anew from the map; the caller holds the write lock.
  void relist();

  base::RwLock mutex_;
  std::map<std::string, clientHandlerPtr> clientHandlers_;
  handlerList all_ = std::make_shared<const std::vector<clientHandlerPtr>>();
};

}  // namespace peldor::streammgr
