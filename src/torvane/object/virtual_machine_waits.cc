// Waiting for a machine's power state and for its guest's addresses, through the property
// collector's wait on the machine. Changes whose values are absent or of another kind are
// passed over.
#include <arpa/inet.h>

#include <array>

#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/property_collector.h"
#include "torvane/object/virtual_machine.h"
#include "torvane/property/wait.h"

namespace peldor::torvane::object {
namespace {

// The value of an assigned change `c` as a T; nullptr for another operation or kind.
template <class T>
const T* AssignedValue(const types::PropertyChange& change) {
  // The operation is tested before the value, so a caller needs a single null check to pass over
  // the change.
  if (change.Op.value != "assign") return nullptr;
  return types::PartOf<T>(change.Val);
}

// True for an IPv4 address, an IPv4-mapped IPv6 address included.
bool IsIPv4Text(const std::string& text) {
  // The buffer is there because inet_pton must write its result somewhere; it takes four bytes for
  // AF_INET, and the return value alone is used.
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return true;
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_V4MAPPED(&v6);
}

// Watches the single property `path` of `vm`. `f` sees each change set handed over by the wait and
// ends it by returning true; false asks for further changes.
base::Error WaitOnMachine(const base::Context& ctx, const Common& vm, std::string path,
                          const std::function<bool(const std::vector<types::PropertyChange>&)>& f) {
  return property::Wait(ctx, property::DefaultCollector(vm.Client()), vm.Reference(),
                        {std::move(path)}, f);
}

}  // namespace

// A cancelled wait also returns no error, so a caller that must know whether the state was reached
// has to look at `ctx` as well.
base::Error VirtualMachine::WaitForPowerState(const base::Context& ctx,
                                              types::VirtualMachinePowerState state) const {
  return WaitOnMachine(ctx, *this, "summary.runtime.powerState", [&](const auto& changes) {
    for (const types::PropertyChange& change : changes) {
      if (change.Name != "summary.runtime.powerState") continue;
      const auto* now = types::PartOf<types::VirtualMachinePowerState>(change.Val);
      if (now != nullptr && now->value == state.value) return true;
    }
    return false;
  });
}

base::Result<std::string> VirtualMachine::WaitForIP(const base::Context& ctx,
                                                    const std::vector<bool>& v4) const {
  // {true} alone asks for IPv4; {}, {false} and {true, true} accept any address. The size test
  // comes first because front() on an empty vector is undefined.
  const bool only_v4 = v4.size() == 1 && v4.front();
  std::string ip;
  base::Error err = WaitOnMachine(ctx, *this, "guest.ipAddress", [&](const auto& changes) {
    for (const types::PropertyChange& change : changes) {
      if (change.Name != "guest.ipAddress") continue;
      const auto* seen = AssignedValue<std::string>(change);
      if (seen == nullptr) continue;
      // Stored before it is judged, so a wait cancelled while holding out for IPv4 still returns
      // the last address seen, such as "fe80::1", without an error.
      ip = *seen;
      return !only_v4 || IsIPv4Text(ip);
    }
    return false;
  });
  if (err) return {{}, err};
  return {std::move(ip), {}};
}

// Works in two waits: the first collects the MAC addresses of the machine's network cards as keys
// of `macs`, the second fills their lists from what the guest reports. Cancelling either gives the
// map as far as it got, without an error.
base::Result<std::map<std::string, std::vector<std::string>>> VirtualMachine::WaitForNetIP(
    const base::Context& ctx, bool v4, const std::vector<std::string>& devices) const {
  std::map<std::string, std::vector<std::string>> macs;
  std::map<std::string, std::string, std::less<>> mac_of_name;

  base::Error err = WaitOnMachine(ctx, *this, "config.hardware.device", [&](const auto& changes) {
    for (const types::PropertyChange& change : changes) {
      const auto* assigned = AssignedValue<types::ArrayOfVirtualDevice>(change);
      if (assigned == nullptr) continue;
      const VirtualDeviceList list(assigned->VirtualDevice.begin(), assigned->VirtualDevice.end());
      for (const object::Device& d : list) {
        const auto* nic = types::PartOf<types::VirtualEthernetCard>(d);
        if (nic == nullptr) continue;
        // A card without its address yet: wait for the next change.
        if (nic->MacAddress.empty()) return false;
        // Creates an empty list for the card, which the second wait takes as "no address yet". A
        // card met again in a later change set keeps its entry.
        macs[nic->MacAddress];
        mac_of_name[list.Name(d)] = nic->MacAddress;
      }
    }
    return true;
  });
  if (err) return {{}, err};
  // A cancelled first wait ends the operation too, with the cards seen so far.
  if (ctx.IsDone()) return {std::move(macs), {}};

  if (!devices.empty()) {
    std::map<std::string, std::vector<std::string>> wanted;
    for (const std::string& device : devices) {
      auto it = mac_of_name.find(device);
      // With the test's cards, "ethernet-1" becomes its MAC address; text that names no card is
      // taken as a MAC address itself. One that the guest does not report keeps an empty list, so
      // the second wait then lasts until it is cancelled or fails.
      wanted[it == mac_of_name.end() ? device : it->second];
    }
    macs = std::move(wanted);
  }

  err = WaitOnMachine(ctx, *this, "guest.net", [&](const auto& changes) {
    for (const types::PropertyChange& change : changes) {
      const auto* assigned = AssignedValue<types::ArrayOfGuestNicInfo>(change);
      if (assigned == nullptr) continue;
      for (const types::GuestNicInfo& nic : assigned->GuestNicInfo) {
        if (nic.MacAddress.empty() || !nic.IpConfig) continue;
        // Looked up with find rather than [], since an added key would put an interface nobody
        // asked for in the result.
        auto it = macs.find(nic.MacAddress);
        if (it == macs.end()) continue;
        for (const types::NetIpConfigInfoIpAddress& ip : nic.IpConfig->IpAddress) {
          if (!v4 || IsIPv4Text(ip.IpAddress)) it->second.push_back(ip.IpAddress);
        }
      }
    }
    // Checked after the whole change set, because one set may serve several cards. With `v4`, a
    // card that has reported nothing but IPv6 addresses still has an empty list and holds the
    // wait.
    for (const auto& [mac, ips] : macs) {
      if (ips.empty()) return false;
    }
    return true;
  });
  if (err) return {{}, err};
  return {std::move(macs), {}};
}

}  // namespace peldor::torvane::object
