// What QueryVirtualDiskInfo of the virtual-disk manager reports on a disk file, and the
// registration of its XML type names.
//
// The server answers the query with a finished task whose result carries the type name
// "ArrayOfVirtualDiskInfo". The SOAP decoder resolves such names through the shared dal25 type
// registry, which the generated records do not fill with these: RegisterTypes adds
// "ArrayOfVirtualDiskInfo" and "VirtualDiskInfo". Call it once at start-up, before any client
// runs (the registry is only read afterwards); later calls do nothing.
#pragma once

#include <string>
#include <vector>

#include "base/reflect/type_of.h"

namespace peldor::torvane::object {

// One disk file: its name ("[ds1] a.qdsk"), its kind of disk ("thin", ...) and the name of the
// disk it is based on ("" for none).
struct VirtualDiskInfo {
  std::string Name;
  std::string DiskType;
  std::string Parent;
};
PELDOR_RECORD(VirtualDiskInfo, "object", PELDOR_FIELD(Name, R"(xml:"unit>name")"),
              PELDOR_FIELD(DiskType, R"(xml:"diskType")"),
              PELDOR_FIELD(Parent, R"(xml:"parent,omitempty")"))

// The task's result: one element "VirtualDiskInfo" per disk.
struct arrayOfVirtualDiskInfo {
  std::vector<object::VirtualDiskInfo> VirtualDiskInfo;
};
PELDOR_RECORD(arrayOfVirtualDiskInfo, "object",
              PELDOR_FIELD(VirtualDiskInfo, R"(xml:"VirtualDiskInfo,omitempty")"))

void RegisterTypes();

}  // namespace peldor::torvane::object
