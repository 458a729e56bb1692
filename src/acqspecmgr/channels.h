// The manager's registry of listener channels. Listeners register once and keep their channel
// for the life of the process: channels are never closed or removed, so a listener that stops
// reading only fills its own channel and loses its own events.
//
// Lock order: the manager's lock, when held, is taken before this registry's lock.
#pragma once

#include <cstddef>
#include <vector>

#include "acqspecmgr/acqspecevent/acqspecevent.h"
#include "base/sync/chan.h"
#include "base/sync/rw_lock.h"
#include "dbs/records/acqspec.h"

namespace peldor::acqspecmgr {

class _channels {
 public:
  struct sendResult {
    int sent = 0;
    int dropped = 0;
  };

  // A new channel holding up to `capacity` events (0: an event fits only while the listener
  // waits in Recv), appended to the registry.
  base::Chan<acqspecevent::Event> create(std::size_t capacity);
  // Offers each channel, in the order they were created, an event of `type` with a copy of
  // `spec` of its own, without waiting: a full channel drops it. Sends of several callers may
  // run at once.
  sendResult send(acqspecevent::EType type, const dbs::AcqSpec& spec);

 private:
  base::RwLock mux;
  std::vector<base::Chan<acqspecevent::Event>> list;
};

}  // namespace peldor::acqspecmgr
