// The wrappers of a host ("HostSystem") and of its configuration manager, which has no reference
// of its own: it holds the host's client and reference, with an empty inventory path, and looks
// each of the host's manager objects up on demand (the manager wrappers are in
// host_network_managers.h, host_storage_managers.h, host_certificate_manager.h and
// option_manager.h).
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct HostSystem : Common {
  using Common::Common;
};

struct HostConfigManager : Common {
  using Common::Common;
};

inline constexpr auto NewHostSystem = &New<HostSystem>;
// The configuration manager of the host `host`.
inline constexpr auto NewHostConfigManager = &New<HostConfigManager>;

}  // namespace peldor::torvane::object
