/*
 * Links clients, their handlers and acquisition specs through four maps guarded by one mutex. Two
 * maps tie ids to handlers in both directions, and two tie specs to handlers in both directions,
 * so each change must update both sides. Public methods take the lock, shared for reading and
 * exclusive for writing; the helpers with a leading underscore expect it to be held already and
 * would deadlock if they took it. Only registered handlers are mapped to specs, and a set that
 * becomes empty is erased with its key.
 */
#include "communicationmgr/handler_view.h"

#include <mutex>
#include <utility>

namespace peldor::communicationmgr {

void acqSpecClientHandlerView::addClientHandler(const ClientID& id, handlerPtr handler) {
  std::unique_lock lock(mu_);
  _registerClientHandler(id, std::move(handler));
}

// The returned pointer shares ownership, so the handler stays usable after the lock is gone, even
// if it is deleted from the view meanwhile.
handlerPtr acqSpecClientHandlerView::retrieveClientHandlerByClientID(const ClientID& id) const {
  std::shared_lock lock(mu_);
  auto it = clientHandlersMap_.find(id);
  return it == clientHandlersMap_.end() ? nullptr : it->second;
}

// Follows the order of `ids`, skips unknown ones and repeats duplicates: {"1", "9", "1"} with only
// "1" registered gives its handler twice.
std::vector<handlerPtr> acqSpecClientHandlerView::retrieveClientHandlersByClientIDs(
    std::span<const ClientID> ids) const {
  std::vector<handlerPtr> out;
  out.reserve(ids.size());
  std::shared_lock lock(mu_);
  for (const ClientID& id : ids) {
    if (auto it = clientHandlersMap_.find(id); it != clientHandlersMap_.end()) {
      out.push_back(it->second);
    }
  }
  return out;
}

std::vector<handlerPtr> acqSpecClientHandlerView::retrieveAllClientHandlers() const {
  std::shared_lock lock(mu_);
  std::vector<handlerPtr> out;
  out.reserve(clientHandlersMap_.size());
  for (const auto& [id, handler] : clientHandlersMap_) out.push_back(handler);
  return out;
}

std::size_t acqSpecClientHandlerView::clientHandlerCount() const {
  std::shared_lock lock(mu_);
  return clientHandlersMap_.size();
}

void acqSpecClientHandlerView::deleteClientHandlers(std::span<const ClientID> ids) {
  std::unique_lock lock(mu_);
  for (const ClientID& id : ids) _deleteClientHandler(id);
}

// Adds to the handlers the spec already has; null and unregistered ones are skipped.
void acqSpecClientHandlerView::createAcqSpecClientHandlersMapping(
    dbs::DbID spec, std::span<const handlerPtr> handlers) {
  std::unique_lock lock(mu_);
  for (const handlerPtr& handler : handlers) _addClientHandlerMapping(spec, handler);
}

// Returns a copy, so the caller can walk it without the lock while the view changes.
handlerSet acqSpecClientHandlerView::getAcqSpecClientHandlers(dbs::DbID spec) const {
  std::shared_lock lock(mu_);
  auto it = acqSpecHandlersMap_.find(spec);
  return it == acqSpecHandlersMap_.end() ? handlerSet{} : it->second;
}

void acqSpecClientHandlerView::updateAcqSpecClientHandlerMapping(dbs::DbID spec,
                                                                 const handlerSet& toRemove,
                                                                 const handlerSet& toAdd) {
  std::unique_lock lock(mu_);
  // Adding comes first, so a handler in both sets ends up unmapped. One lock covers both loops, so
  // readers never see the state between them.
  for (const handlerPtr& handler : toAdd) _addClientHandlerMapping(spec, handler);
  for (const handlerPtr& handler : toRemove) _deleteClientHandlerMapping(spec, handler);
}

void acqSpecClientHandlerView::deleteAcqSpec(dbs::DbID spec) {
  std::unique_lock lock(mu_);
  auto it = acqSpecHandlersMap_.find(spec);
  if (it == acqSpecHandlersMap_.end()) return;
  // Taken out before the erase, which would destroy the set, because the loop needs it to clear
  // the reverse map. The handlers themselves stay registered.
  const handlerSet handlers = std::move(it->second);
  acqSpecHandlersMap_.erase(it);
  for (const handlerPtr& handler : handlers) {
    auto specs = handlerAcqSpecsMap_.find(handler);
    if (specs == handlerAcqSpecsMap_.end()) continue;
    specs->second.erase(spec);
    if (specs->second.empty()) handlerAcqSpecsMap_.erase(specs);
  }
}

// A registered handler without specs is reported as 0, an unregistered one is left out. A handler
// "101" mapped to specs 5 and 6 gives {"101": 2}.
std::map<ClientID, int64_t> acqSpecClientHandlerView::getNoOfAcqSpecsForClientHandlers(
    std::span<const handlerPtr> handlers) const {
  std::map<ClientID, int64_t> out;
  std::shared_lock lock(mu_);
  for (const handlerPtr& handler : handlers) {
    auto id = clientIDs_.find(handler.get());
    if (id == clientIDs_.end()) continue;
    auto specs = handlerAcqSpecsMap_.find(handler);
    out[id->second] =
        specs == handlerAcqSpecsMap_.end() ? 0 : static_cast<int64_t>(specs->second.size());
  }
  return out;
}

// Counts only specs with at least one handler, as a spec's entry goes with its last handler.
std::size_t acqSpecClientHandlerView::getAcqSpecCount() const {
  std::shared_lock lock(mu_);
  return acqSpecHandlersMap_.size();
}

void acqSpecClientHandlerView::replaceHandler(const handlerPtr& oldHandler, handlerPtr newHandler) {
  std::unique_lock lock(mu_);
  auto id = clientIDs_.find(oldHandler.get());
  if (id == clientIDs_.end()) return;
  // The id and the specs are copied because _deleteClientHandler erases the entries they come
  // from; they are then given to the new handler under the same lock.
  const ClientID clientID = id->second;
  std::unordered_set<dbs::DbID> specs;
  if (auto it = handlerAcqSpecsMap_.find(oldHandler); it != handlerAcqSpecsMap_.end()) {
    specs = it->second;
  }
  _deleteClientHandler(clientID);
  _registerClientHandler(clientID, newHandler);
  for (dbs::DbID spec : specs) _addClientHandlerMapping(spec, newHandler);
}

void acqSpecClientHandlerView::_registerClientHandler(const ClientID& id, handlerPtr handler) {
  if (!handler) return;
  // Registering the same pair again must stop here, or the deletion below would drop the handler's
  // spec mappings.
  if (auto same = clientHandlersMap_.find(id);
      same != clientHandlersMap_.end() && same->second == handler) {
    return;
  }
  _deleteClientHandler(id);
  // A handler registered under another id moves, so that each handler has one id.
  if (auto other = clientIDs_.find(handler.get()); other != clientIDs_.end()) {
    // Only the old id's entry goes; the spec mappings are keyed by handler and so survive the
    // move.
    clientHandlersMap_.erase(other->second);
  }
  // Must precede the next line, which moves the pointer away.
  clientIDs_[handler.get()] = id;
  clientHandlersMap_.emplace(id, std::move(handler));
}

void acqSpecClientHandlerView::_deleteClientHandler(const ClientID& id) {
  auto it = clientHandlersMap_.find(id);
  if (it == clientHandlersMap_.end()) return;
  // Holds the handler until the end, since the maps may own the last references and it still
  // serves as a key after its entry is erased.
  const handlerPtr handler = std::move(it->second);
  clientHandlersMap_.erase(it);
  clientIDs_.erase(handler.get());
  auto specs = handlerAcqSpecsMap_.find(handler);
  if (specs == handlerAcqSpecsMap_.end()) return;
  for (dbs::DbID spec : specs->second) {
    auto handlers = acqSpecHandlersMap_.find(spec);
    if (handlers == acqSpecHandlersMap_.end()) continue;
    handlers->second.erase(handler);
    if (handlers->second.empty()) acqSpecHandlersMap_.erase(handlers);
  }
  handlerAcqSpecsMap_.erase(specs);
}

void acqSpecClientHandlerView::_addClientHandlerMapping(dbs::DbID spec, const handlerPtr& handler) {
  // Keeps unregistered handlers out of the spec maps, where _deleteClientHandler could not find
  // them by id to remove them.
  if (!_isRegistered(handler)) return;
  acqSpecHandlersMap_[spec].insert(handler);
  handlerAcqSpecsMap_[handler].insert(spec);
}

// Each direction is looked up separately, so removing a mapping that does not exist changes
// nothing.
void acqSpecClientHandlerView::_deleteClientHandlerMapping(dbs::DbID spec,
                                                           const handlerPtr& handler) {
  if (auto handlers = acqSpecHandlersMap_.find(spec); handlers != acqSpecHandlersMap_.end()) {
    handlers->second.erase(handler);
    if (handlers->second.empty()) acqSpecHandlersMap_.erase(handlers);
  }
  if (auto specs = handlerAcqSpecsMap_.find(handler); specs != handlerAcqSpecsMap_.end()) {
    specs->second.erase(spec);
    if (specs->second.empty()) handlerAcqSpecsMap_.erase(specs);
  }
}

bool acqSpecClientHandlerView::_isRegistered(const handlerPtr& handler) const {
  auto it = handler ? clientIDs_.find(handler.get()) : clientIDs_.end();
  return it != clientIDs_.end();
}

}  // namespace peldor::communicationmgr
