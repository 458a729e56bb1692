// The wrappers of a datastore and of a datastore's browser. A datastore's name is the Name of
// its inventory path, so a datastore that is to build paths or file addresses needs its
// inventory path set; DatacenterPath, the inventory path of the datacenter holding it, goes with
// every file address and may be empty.
#pragma once

#include <string>

#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct Datastore : Common {
  using Common::Common;

  std::string DatacenterPath;
};

struct HostDatastoreBrowser : Common {
  using Common::Common;
};

// With an empty inventory path and datacenter path.
inline constexpr auto NewDatastore = &New<Datastore>;
inline constexpr auto NewHostDatastoreBrowser = &New<HostDatastoreBrowser>;

}  // namespace peldor::torvane::object
