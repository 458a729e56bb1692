// The resource manager and registrar: the resources of each type and their providers, kept from
// the trackers' events. Until the component lands this is an inert stand-in: it logs that it
// started, keeps no state and ends with its context.
#pragma once

#include <memory>

#include "base/sync/context.h"
#include "slthelper/slthelper.h"
#include "statsprovider/bridge_id_converter.h"
#include "util/recoverable/recoverable.h"

namespace peldor::prm {

class ResourceRegistrar {
 public:
  virtual ~ResourceRegistrar() = default;
};
// The resource manager is the bridge-id converter of the host provider.
class ResourceManager : public statsprovider::BridgeIDConverter {};

struct Handles {
  std::shared_ptr<ResourceRegistrar> registrar;
  std::shared_ptr<ResourceManager> manager;
};

Handles Start(const base::Context& ctx, std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
              util::recoverable::ActionOnPanic action);

}  // namespace peldor::prm
