// The communication manager's view: the registered client handlers by client id, and the
// mapping between acquisition specs and handlers in both directions.
//
// Invariants, kept by every operation: a pair (spec, handler) is in the first map exactly when
// (handler, spec) is in the second; neither map keeps an empty set; every handler in the two maps
// is registered. Handlers are compared by identity.
//
// Threads: one read-write lock guards the view, taken by each operation for its own span only.
// No operation calls a handler while holding it: the view keeps each handler's client id itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "communicationmgr/client_handler.h"
#include "dbs/records/column_types.h"

namespace peldor::communicationmgr {

using handlerPtr = std::shared_ptr<clientHandler>;
using handlerSet = std::unordered_set<handlerPtr>;

class acqSpecClientHandlerView {
 public:
  // Registers `handler` under `id`; a handler registered there before goes, with its pairs.
  void addClientHandler(const ClientID& id, handlerPtr handler);
  // The handler of `id`, or null.
  handlerPtr retrieveClientHandlerByClientID(const ClientID& id) const;
  // The registered handlers of `ids`, in their order; unregistered ids are skipped, repeated ids
  // give repeated handlers.
  std::vector<handlerPtr> retrieveClientHandlersByClientIDs(std::span<const ClientID> ids) const;
  // Every registered handler, in no fixed order.
  std::vector<handlerPtr> retrieveAllClientHandlers() const;
  std::size_t clientHandlerCount() const;
  // Unregisters each registered id with every pair of its handler.
  void deleteClientHandlers(std::span<const ClientID> ids);

  // Adds the pairs (spec, handler) of the registered handlers among `handlers`.
  void createAcqSpecClientHandlersMapping(dbs::DbID spec, std::span<const handlerPtr> handlers);
  // A copy of the handlers mapped to `spec`; empty when none is.
  handlerSet getAcqSpecClientHandlers(dbs::DbID spec) const;
  // Adds the pairs of `toAdd`, then removes those of `toRemove`, as one change.
  void updateAcqSpecClientHandlerMapping(dbs::DbID spec, const handlerSet& toRemove,
                                         const handlerSet& toAdd);
  // Removes every pair of `spec`.
  void deleteAcqSpec(dbs::DbID spec);
  // Client id to the number of specs mapped to each registered one of `handlers`.
  std::map<ClientID, int64_t> getNoOfAcqSpecsForClientHandlers(
      std::span<const handlerPtr> handlers) const;
  // The number of specs mapped to at least one handler.
  std::size_t getAcqSpecCount() const;
  // Maps every spec of `oldHandler` to `newHandler`, unregisters the old one with its pairs and
  // registers the new one under the old one's client id. Does nothing when the old one is not
  // registered.
  void replaceHandler(const handlerPtr& oldHandler, handlerPtr newHandler);

 private:
  void _registerClientHandler(const ClientID& id, handlerPtr handler);
  void _deleteClientHandler(const ClientID& id);
  void _addClientHandlerMapping(dbs::DbID spec, const handlerPtr& handler);
  void _deleteClientHandlerMapping(dbs::DbID spec, const handlerPtr& handler);
  bool _isRegistered(const handlerPtr& handler) const;

  mutable std::shared_mutex mu_;
  std::unordered_map<dbs::DbID, handlerSet> acqSpecHandlersMap_;
  std::unordered_map<handlerPtr, std::unordered_set<dbs::DbID>> handlerAcqSpecsMap_;
  std::unordered_map<ClientID, handlerPtr> clientHandlersMap_;
  // The reverse of clientHandlersMap_, so the view never asks a handler for its id.
  std::unordered_map<const clientHandler*, ClientID> clientIDs_;
};

}  // namespace peldor::communicationmgr
