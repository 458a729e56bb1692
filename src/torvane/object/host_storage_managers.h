// The wrappers of a host's storage, datastore-system, DURV and DURV-internal managers, as the
// host's configuration manager hands them out (empty inventory path).
#pragma once

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct HostStorageSystem : Common {
  using Common::Common;
};

struct HostDatastoreSystem : Common {
  using Common::Common;
};

struct HostDurvSystem : Common {
  using Common::Common;
};

struct HostDurvInternalSystem : Common {
  using Common::Common;
};

inline constexpr auto NewHostStorageSystem = &New<HostStorageSystem>;
inline constexpr auto NewHostDatastoreSystem = &New<HostDatastoreSystem>;
inline constexpr auto NewHostDurvSystem = &New<HostDurvSystem>;
inline constexpr auto NewHostDurvInternalSystem = &New<HostDurvInternalSystem>;

}  // namespace peldor::torvane::object
