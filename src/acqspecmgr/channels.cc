/*
 * Fans each event out to the registered channels, giving every one its own deep copy. Sends share
 * the read lock, while a registration takes the write lock to append to the list.
 */
#include "acqspecmgr/channels.h"

#include <memory>

namespace peldor::acqspecmgr {

base::Chan<acqspecevent::Event> _channels::create(std::size_t capacity) {
  base::Chan<acqspecevent::Event> ch(capacity);
  base::WriteGuard lock(mux);
  list.push_back(ch);
  return ch;
}

_channels::sendResult _channels::send(acqspecevent::EType type, const dbs::AcqSpec& spec) {
  sendResult r;
  base::ReadGuard lock(mux);
  for (const base::Chan<acqspecevent::Event>& ch : list) {
    if (ch.TrySend({type, std::make_shared<dbs::AcqSpec>(spec.DeepCopy())})) {
      ++r.sent;
    } else {
      ++r.dropped;
    }
  }
  return r;
}

}  // namespace peldor::acqspecmgr
