/*
 * Builds a manager from the client's service content and asks the server for collectors, wrapping
 * each returned reference together with the same client.
 */
#include "torvane/event/manager.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/method_records.h"

namespace peldor::torvane::event {

Manager NewManager(std::shared_ptr<dal25::Client> c) {
  // Read before `c` is moved away below; an absent event manager yields an empty reference, not an
  // error.
  types::ManagedObjectReference ref =
      c->ServiceContent.EventManager.value_or(types::ManagedObjectReference{});
  return Manager(object::Common(std::move(c), std::move(ref)));
}

base::Result<HistoryCollector> Manager::CreateCollectorForEvents(
    const base::Context& ctx, types::EventFilterSpec filter) const {
  const std::shared_ptr<dal25::Client>& c = Common.Client();
  auto [res, err] =
      dal25::methods::CreateCollectorForEvents(ctx, *c, {Common.Reference(), std::move(filter)});
  if (err) return {{}, err};
  // Without a response there is no reference to wrap, so this is an error.
  if (res == nullptr) {
    return {{}, base::Error::New("CreateCollectorForEvents: the reply holds no response")};
  }
  return {HistoryCollector(object::HistoryCollector(c, res->Returnval)), {}};
}

}  // namespace peldor::torvane::event
