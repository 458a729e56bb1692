// How a host record read from the management server becomes the inventory's Host: whether its
// version is supported, its management addresses, and the Host itself.
//
// Threads: no state of their own; the counter is safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "slthelper/host.h"
#include "slthelper/inventory_telemetry.h"
#include "torvane/dal25/mo/entities.h"

namespace peldor::slthelper {

// The lowest product version of a supported host.
inline constexpr std::string_view minSupportedHostVersion = "7.0.0";

// Compares two dot-separated versions part by part: numbers as numbers, a missing part as 0, a
// part that is not a number as text. Negative, zero or positive as `a` is lower, equal or higher.
int compareVersions(std::string_view a, std::string_view b);

// A host with its "config" block at minSupportedHostVersion or higher. Any other host is counted
// in unsupportedHostsCount and logged.
bool isSupportedHostVersion(const torvane::dal25::mo::HostSystem& host, inventoryTelemetry& tele);

// The address of the first candidate adapter of each "management" entry of the host's network
// configuration that has one; none when the host has no such address.
std::optional<std::vector<std::string>> getHostIP(const torvane::dal25::mo::HostSystem& host);

Host makeHost(const torvane::dal25::mo::HostSystem& host, std::string datacenterId,
              std::optional<std::vector<std::string>> ips);

}  // namespace peldor::slthelper
