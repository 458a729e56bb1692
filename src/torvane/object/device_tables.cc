/*
 * Both tables are function-local statics: the first call builds them, later calls return the same
 * object, and C++ lets one thread build while others wait. The boot functions come from two
 * templates, one ignoring the device it is given and one copying its key into the record.
 */
#include "torvane/object/device_tables.h"

#include <memory>

#include "torvane/dal25/types/held.h"

namespace peldor::torvane::object {
namespace {

// A function making a field-less boot record of type R.
template <class R>
BootableDeviceFunc Empty() {
  return [](const types::BaseVirtualDevice&) {
    return types::Held<types::BaseVirtualMachineBootOptionsBootableDevice>(std::make_shared<R>());
  };
}

// A function making a boot record of type R naming the device by its key.
template <class R>
BootableDeviceFunc ByKey() {
  return [](const types::BaseVirtualDevice& device) {
    auto record = std::make_shared<R>();
    // A device without a VirtualDevice part still yields a record, with DeviceKey left at its
    // initial value.
    if (const auto* d = types::PartOf<types::VirtualDevice>(device)) record->DeviceKey = d->Key;
    return types::Held<types::BaseVirtualMachineBootOptionsBootableDevice>(std::move(record));
  };
}

}  // namespace

const std::map<std::string, BootableDeviceFunc, std::less<>>& bootableDevices() {
  static const std::map<std::string, BootableDeviceFunc, std::less<>> kDevices = {
      {"-", Empty<types::VirtualMachineBootOptionsBootableDevice>()},
      {"cdrom", Empty<types::VirtualMachineBootOptionsBootableCdromDevice>()},
      {"disk", ByKey<types::VirtualMachineBootOptionsBootableDiskDevice>()},
      {"ethernet", ByKey<types::VirtualMachineBootOptionsBootableEthernetDevice>()},
      {"floppy", Empty<types::VirtualMachineBootOptionsBootableFloppyDevice>()},
  };
  return kDevices;
}

const std::regex& deviceNameRegexp() {
  static const std::regex kRegexp(
      R"((?:Virtual)?(?:Machine)?(\w+?)(?:Card|EthernetCard|Device|Controller)?$)",
      std::regex::ECMAScript);
  return kRegexp;
}

}  // namespace peldor::torvane::object
