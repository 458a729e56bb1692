/*
 * Adds the two disk records to the shared type registry after its own types, in a single pass that
 * concurrent callers wait for before they return.
 */
#include "torvane/object/virtual_disk_info.h"

#include <mutex>

#include "torvane/dal25/types/registry.h"

namespace peldor::torvane::object {
namespace {

void Register() {
  dal25::types::RegisterTypes();
  dal25::types::AddType("ArrayOfVirtualDiskInfo", base::reflect::TypeOf<arrayOfVirtualDiskInfo>());
  dal25::types::AddType("VirtualDiskInfo", base::reflect::TypeOf<VirtualDiskInfo>());
}

}  // namespace

void RegisterTypes() {
  static std::once_flag once;
  std::call_once(once, Register);
}

}  // namespace peldor::torvane::object
