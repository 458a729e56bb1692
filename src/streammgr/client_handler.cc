/*
 * Offers results to client queues without waiting and keeps the registered handlers by stream id.
 * Each map change builds a new list under the write lock, so a reader can go through the list it
 * took after releasing the lock.
 */
#include "streammgr/client_handler.h"

#include <utility>

#include "plogger/field.h"
#include "streammgr/logger.h"

namespace peldor::streammgr {

bool streamClientHandler::postData(const DataStreamResult& result) {
  if (spec_->dataChan().TrySend(result)) {
    telemetry_.clientHandlerSuccessPostData->Inc(1);
    return true;
  }
  if (!spec_->dataChan().IsClosed()) telemetry_.clientHandlerSpillData->Inc(1);
  return false;
}

void streamClientHandler::stop() {
  // The exchange lets one of several concurrent callers through, so the queues are closed and the
  // warning written once.
  if (stopped_.exchange(true)) return;
  Loggers().Logger().Warn("Stopping the client handler",
                          plogger::String("clientId", spec_->clientId()));
  spec_->dataChan().Close();
  spec_->errChan().Close();
}

clientHandlerPtr clientHandlerView::addClientHandler(const std::string& streamId,
                                                     clientHandlerPtr handler) {
  base::WriteGuard lock(mutex_);
  clientHandlerPtr& slot = clientHandlers_[streamId];
  // After the swap, handler holds the displaced entry, or null for a new id. It is returned
  // without being stopped.
  std::swap(slot, handler);
  relist();
  return handler;
}

clientHandlerPtr clientHandlerView::deleteClientHandlerByhandlerIdentifierIfExists(
    const std::string& streamId, const std::string& handlerIdentifier) {
  base::WriteGuard lock(mutex_);
  auto it = clientHandlers_.find(streamId);
  // A different identifier belongs to another registration under the same id, which must stay.
  if (it == clientHandlers_.end() || it->second->getHandlerIdentifier() != handlerIdentifier) {
    return nullptr;
  }
  clientHandlerPtr removed = std::move(it->second);
  clientHandlers_.erase(it);
  relist();
  return removed;
}

clientHandlerView::handlerList clientHandlerView::getAllClientHandlers() {
  base::ReadGuard lock(mutex_);
  return all_;
}

void clientHandlerView::relist() {
  auto handlers = std::make_shared<std::vector<clientHandlerPtr>>();
  handlers->reserve(clientHandlers_.size());
  for (const auto& [id, handler] : clientHandlers_) handlers->push_back(handler);
  all_ = std::move(handlers);
}

}  // namespace peldor::streammgr
