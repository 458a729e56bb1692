/*
 * Decides whether a host's version is supported and turns its server record into a Host. The
 * version check walks two version strings in step, and a rejected host is counted and logged;
 * makeHost takes the addresses from its caller, in the form getHostIP returns them.
 */
#include "slthelper/host_records.h"

#include <charconv>

#include "plogger/field.h"
#include "slthelper/logger.h"

namespace peldor::slthelper {
namespace {

// The next dot-separated part of `rest`, consumed; "0" once nothing is left.
std::string_view nextPart(std::string_view& rest, bool& more) {
  // Tells a made-up "0" from a real one, so the caller knows when both versions have ended.
  more = !rest.empty();
  if (!more) return "0";
  std::size_t dot = rest.find('.');
  std::string_view part = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  return part;
}

bool asNumber(std::string_view part, unsigned long long& n) {
  // The whole part must be digits: "0a" stops at the "a" and fails, as do an empty part and a
  // number too large for the type.
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
  return ec == std::errc() && end == part.data() + part.size() && !part.empty();
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  for (;;) {
    bool moreA = false;
    bool moreB = false;
    std::string_view partA = nextPart(a, moreA);
    std::string_view partB = nextPart(b, moreB);
    if (!moreA && !moreB) return 0;
    unsigned long long numA = 0;
    unsigned long long numB = 0;
    // One part that is no number makes both compare as text. "0beta" is longer than "0" and so
    // higher, which lets 7.0.0beta meet the minimum 7.0.0.
    if (asNumber(partA, numA) && asNumber(partB, numB)) {
      if (numA != numB) return numA < numB ? -1 : 1;
    } else if (int c = partA.compare(partB); c != 0) {
      return c < 0 ? -1 : 1;
    }
  }
}

bool isSupportedHostVersion(const torvane::dal25::mo::HostSystem& host, inventoryTelemetry& tele) {
  if (host.Config && compareVersions(host.Config->Product.Version, minSupportedHostVersion) >= 0) {
    return true;
  }
  tele.unsupportedHostsCount->Inc(1);
  Loggers().Logger().Debug("Unsupported host", plogger::String("HostName", host.Name));
  return false;
}

std::optional<std::vector<std::string>> getHostIP(const torvane::dal25::mo::HostSystem& host) {
  if (!host.Config || !host.Config->VirtualNicManagerInfo) return std::nullopt;
  std::vector<std::string> ips;
  for (const auto& entry : host.Config->VirtualNicManagerInfo->NetConfig) {
    // Only the first candidate counts; if it has no address, the entry adds nothing, even when a
    // later candidate has one.
    if (entry.NicType != "management" || entry.CandidateVnic.empty()) continue;
    const auto& ip = entry.CandidateVnic.front().Spec.Ip;
    if (ip) ips.push_back(ip->IpAddress);
  }
  if (ips.empty()) return std::nullopt;
  return ips;
}

Host makeHost(const torvane::dal25::mo::HostSystem& host, std::string datacenterId,
              std::optional<std::vector<std::string>> ips) {
  Host h;
  h.IdValue = host.Self.Value;
  h.DatacenterId = std::move(datacenterId);
  h.DNSName = host.Name;
  h.IPs = std::move(ips);
  // The port is "0" when the summary has no configuration.
  h.Port = std::to_string(host.Summary.Config ? host.Summary.Config->Port : 0);
  h.BootTimeStamp = host.Runtime.BootTime ? host.Runtime.BootTime->Time.unix_seconds : -1;
  // All three must hold; any other state, maintenance included, counts as temporarily unavailable.
  bool available = !host.Runtime.InMaintenanceMode &&
                   host.Runtime.ConnectionState.value == "connected" &&
                   host.Runtime.PowerState.value == "poweredOn";
  h.AvailabilityAtQueryTime =
      available ? HostAvailableAtQueryTime : HostTemporarilyUnavailableAtQueryTime;
  return h;
}

}  // namespace peldor::slthelper
