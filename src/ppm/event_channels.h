// The open event channels, in creation order, and the fan-out of each event to all of them.
// A whole fan-out holds the write lock, so events reach every channel in the order they were
// sent and close never races a send. Offers never wait: a full channel loses the event. Safe from
// any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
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

  // A new channel of `capacity` at the end of the list; none when `ctx` has ended.
  std::optional<base::Chan<Event>> create(const base::Context& ctx, std::size_t capacity);
  // Offers the event to every channel in list order, skipping the rest once `ctx` has ended;
  // the consumers learn how many took it and how many did not.
  fanOut send(const base::Context& ctx, ProviderManagerEvent kind, const Provider& p);
  // Closes every channel and empties the list.
  void close();
  std::size_t numOpenChannels() const;
  void setCountConsumers(std::shared_ptr<util::ConsumerInt64> sent,
                         std::shared_ptr<util::ConsumerInt64> dropped);

 private:
  mutable std::shared_mutex mux_;
  std::vector<base::Chan<Event>> list_;
  const eventCreator createEvent_;
  std::shared_ptr<util::ConsumerInt64> sentCountConsumer_;
  std::shared_ptr<util::ConsumerInt64> droppedCountConsumer_;
};

}  // namespace peldor::ppm
