/*
 * Fans a provider change out to the open backlogs and reports how many took it at once. send
 * builds one event and offers it along the list under the exclusive lock. create adds to that list
 * and close empties it under the same lock, while numOpenChannels needs only a shared one.
 */
#include "ppm/event_channels.h"

#include <mutex>
#include <utility>

#include "plogger/field.h"
#include "ppm/logger.h"

namespace peldor::ppm {
namespace {

std::shared_ptr<util::ConsumerInt64> discard() {
  return std::make_shared<util::ConsumerFuncInt64>([](int64_t) {});
}

}  // namespace

base::Result<Event> createEvent(ProviderManagerEvent kind, const Provider& p) {
  return {Event(kind, p.RsrcID), {}};
}

eventChannels::eventChannels(eventCreator create)
    : createEvent_(std::move(create)),
      sentCountConsumer_(discard()),
      droppedCountConsumer_(discard()) {}

eventChannels::~eventChannels() { close(); }

std::optional<base::Chan<Event>> eventChannels::create(const base::Context& ctx,
                                                       std::size_t capacity) {
  std::unique_lock lock(mux_);
  if (ctx.IsDone()) return std::nullopt;
  // The backlog lives on the heap because its task holds its address, which must not change when
  // the vector grows.
  return list_.emplace_back(std::make_unique<eventBacklog>(ctx, capacity))->channel();
}

fanOut eventChannels::send(const base::Context& ctx, ProviderManagerEvent kind, const Provider& p) {
  fanOut n;
  std::unique_lock lock(mux_);
  auto [event, err] = createEvent_(kind, p);
  if (err) {
    Loggers().Logger().Error("Cannot create event to be sent", plogger::Err(err));
  } else {
    for (const std::unique_ptr<eventBacklog>& ch : list_) {
      if (ctx.IsDone()) break;
      if (ch->offer(event)) ++n.sent;
    }
  }
  // A failed creation or an ended context counts here too: with three channels and the context
  // ending after the first took the event, sent is 1 and dropped 2.
  n.dropped = static_cast<int>(list_.size()) - n.sent;
  sentCountConsumer_->AcceptInt64(n.sent);
  droppedCountConsumer_->AcceptInt64(n.dropped);
  return n;
}

void eventChannels::close() {
  std::unique_lock lock(mux_);
  for (const std::unique_ptr<eventBacklog>& ch : list_) ch->close();
  list_.clear();
}

std::size_t eventChannels::numOpenChannels() const {
  std::shared_lock lock(mux_);
  return list_.size();
}

void eventChannels::setCountConsumers(std::shared_ptr<util::ConsumerInt64> sent,
                                      std::shared_ptr<util::ConsumerInt64> dropped) {
  std::unique_lock lock(mux_);
  // send calls both consumers without a null check and under mux_, so neither may be null or call
  // back into this object.
  sentCountConsumer_ = std::move(sent);
  droppedCountConsumer_ = std::move(dropped);
}

}  // namespace peldor::ppm
