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

inline HostStorageSystem NewHostStorageSystem(std::shared_ptr<dal25::Client> c,
                                              types::ManagedObjectReference r) {
  return HostStorageSystem(std::move(c), std::move(r));
}
inline HostDatastoreSystem NewHostDatastoreSystem(std::shared_ptr<dal25::Client> c,
                                                  types::ManagedObjectReference r) {
  return HostDatastoreSystem(std::move(c), std::move(r));
}
inline HostDurvSystem NewHostDurvSystem(std::shared_ptr<dal25::Client> c,
                                        types::ManagedObjectReference r) {
  return HostDurvSystem(std::move(c), std::move(r));
}
inline HostDurvInternalSystem NewHostDurvInternalSystem(std::shared_ptr<dal25::Client> c,
                                                        types::ManagedObjectReference r) {
  return HostDurvInternalSystem(std::move(c), std::move(r));
}

}  // namespace peldor::torvane::object
