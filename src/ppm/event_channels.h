// The open event channels, in creation order, and the fan-out of each event to all of them.
// A whole fan-out holds the write lock, so events reach every channel in the order they were
// sent and close never races a send. Offers never wait: an event a channel cannot take at once
// is counted as dropped and waits in the channel's backlog (event_backlog.h), which hands it
// over once the listener has made room. Safe from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "ppm/event_backlog.h"
#include "ppm/ppm.h"
#include "util/func_adapters.h"

namespace peldor::ppm {

// Builds the event of one change of one provider.
using eventCreator = std::function<base::Result<Event>(ProviderManagerEvent, const Provider&)>;

// Copies the kind and the provider's resource id; never fails.
base::Result<Event> createEvent(ProviderManagerEvent kind, const Provider& p);

struct fanOut {
  int sent = 0;
  int dropped = 0;
};

class eventChannels {
 public:
  // The consumers discard until setCountConsumers.
  explicit eventChannels(eventCreator create);
  // Closes what is still open.
  ~eventChannels();
  eventChannels(const eventChannels&) = delete;
  eventChannels& operator=(const eventChannels&) = delete;

  // A new channel of `capacity` at the end of the list; none when `ctx` has ended.
  std::optional<base::Chan<Event>> create(const base::Context& ctx, std::size_t capacity);
  // Offers the event to every channel in list order, skipping the rest once `ctx` has ended;
  // the consumers learn how many took it at once and how many did not.
  fanOut send(const base::Context& ctx, ProviderManagerEvent kind, const Provider& p);
  // Closes every channel and empties the list; events still waiting in backlogs are lost.
  void close();
  std::size_t numOpenChannels() const;
  void setCountConsumers(std::shared_ptr<util::ConsumerInt64> sent,
                         std::shared_ptr<util::ConsumerInt64> dropped);

 private:
  mutable std::shared_mutex mux_;
  std::vector<std::unique_ptr<eventBacklog>> list_;
  const eventCreator createEvent_;
  std::shared_ptr<util::ConsumerInt64> sentCountConsumer_;
  std::shared_ptr<util::ConsumerInt64> droppedCountConsumer_;
};

}  // namespace peldor::ppm
