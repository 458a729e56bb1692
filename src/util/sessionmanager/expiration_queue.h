// The sessions of a store ordered by expiration: a binary min-heap whose earliest item is read in
// constant time. Removal of an arbitrary session scans for its id. Not synchronised: its owner
// (SessionManager) holds its lock around every call.
#pragma once

#include <cstddef>
#include <vector>

#include "base/clock/clock.h"
#include "util/sessionmanager/session.h"

namespace peldor::util::sessionmanager {

struct expirationItem {
  SessionID id;
  base::Time expiration;
};

class expirationQueue {
 public:
  std::size_t Len() const { return items_.size(); }
  // The earliest item, or null when empty; valid until the next change.
  const expirationItem* Peek() const;
  void Push(expirationItem item);
  // Takes the earliest item out; false when empty.
  bool Pop();
  // Takes the item of `id` out; false when there is none.
  bool remove(const SessionID& id);

 private:
  void up(std::size_t i);
  void down(std::size_t i);
  bool less(std::size_t a, std::size_t b) const;
  // Removes the item at `i`, keeping the heap order.
  void removeAt(std::size_t i);

  std::vector<expirationItem> items_;
};

}  // namespace peldor::util::sessionmanager
