// The package's fixed tables of virtual devices, built once on first use and only read
// afterwards (safe from any thread):
//
// bootableDevices: the boot-order device types "-", "cdrom", "disk", "ethernet" and "floppy",
// each with the function that turns a device of that type into the boot-order record naming it:
// "-" an empty VirtualMachineBootOptionsBootableDevice, "cdrom" and "floppy" their (field-less)
// drive records, "disk" and "ethernet" their records with DeviceKey the device's Key.
//
// deviceNameRegexp: "(?:Virtual)?(?:Machine)?(\w+?)(?:Card|EthernetCard|Device|Controller)?$"
// (ECMAScript grammar, applied with std::regex_search for the leftmost match), whose one group
// is a device record name's short type ("VirtualDisk" gives "Disk", "VirtualSriovEthernetCard"
// "Sriov", "ParaVirtualSCSIController" "ParaVirtualSCSI").
#pragma once

#include <functional>
#include <map>
#include <regex>
#include <string>

#include "torvane/dal25/types/virtual_device.h"
#include "torvane/dal25/types/vm_config.h"

namespace peldor::torvane::object {

namespace types = dal25::types;

using BootableDeviceFunc = std::function<types::BaseVirtualMachineBootOptionsBootableDevice(
    const types::BaseVirtualDevice&)>;

const std::map<std::string, BootableDeviceFunc, std::less<>>& bootableDevices();

const std::regex& deviceNameRegexp();

}  // namespace peldor::torvane::object
