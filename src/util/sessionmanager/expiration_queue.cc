/*
 * Keeps a binary heap in one vector, where item i has its children at 2i+1 and 2i+2 and no child
 * expires before its parent. Push appends and lifts the item; both removals go through removeAt,
 * which fills the gap with the last item.
 */
#include "util/sessionmanager/expiration_queue.h"

#include <utility>

namespace peldor::util::sessionmanager {

const expirationItem* expirationQueue::Peek() const {
  return items_.empty() ? nullptr : &items_.front();
}

void expirationQueue::Push(expirationItem item) {
  items_.push_back(std::move(item));
  up(items_.size() - 1);
}

bool expirationQueue::Pop() {
  if (items_.empty()) return false;
  removeAt(0);
  return true;
}

bool expirationQueue::remove(const SessionID& id) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].id == id) {
      removeAt(i);
      return true;
    }
  }
  return false;
}

bool expirationQueue::less(std::size_t a, std::size_t b) const {
  return items_[a].expiration < items_[b].expiration;
}

void expirationQueue::up(std::size_t i) {
  while (i > 0) {
    std::size_t parent = (i - 1) / 2;
    if (!less(i, parent)) return;
    std::swap(items_[i], items_[parent]);
    i = parent;
  }
}

void expirationQueue::down(std::size_t i) {
  for (;;) {
    std::size_t smallest = i;
    for (std::size_t child : {2 * i + 1, 2 * i + 2}) {
      if (child < items_.size() && less(child, smallest)) smallest = child;
    }
    if (smallest == i) return;
    std::swap(items_[i], items_[smallest]);
    i = smallest;
  }
}

void expirationQueue::removeAt(std::size_t i) {
  const std::size_t last = items_.size() - 1;
  if (i != last) std::swap(items_[i], items_[last]);
  items_.pop_back();
  // The moved item may come from another branch and so belong above as well as below. Removing 11
  // from 1,10,2,11,12,3,4 puts 4 under 10, and up must lift it.
  if (i < items_.size()) {
    down(i);
    up(i);
  }
}

}  // namespace peldor::util::sessionmanager
