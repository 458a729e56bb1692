// Waiting for a machine's power state and its guest's addresses while the stand-in management
// server's inventory changes, and the caller's cancellation of each wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "testing/background.h"
#include "testing/mgmt_server.h"
#include "torvane/object/stand_in_test_fixture.h"
#include "torvane/object/virtual_machine.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::MgmtGuestNet;
using testing::MgmtRef;
using testing::MgmtValue;
using ::testing::Pair;

using peldor::testing::kCtx;

constexpr const char* kMacA = "00:50:56:aa:00:01";
constexpr const char* kMacB = "00:50:56:aa:00:02";

// Two network cards, ethernet-0 with `mac_a` and ethernet-1 with kMacB.
MgmtValue TwoCards(const std::string& mac_a = kMacA) {
  std::string xml;
  for (const auto& [unit, mac] : {std::pair{7, mac_a}, std::pair{8, std::string(kMacB)}}) {
    xml += R"(<VirtualDevice xsi:type="VirtualE1000"><key>)" + std::to_string(4000 + unit) +
           "</key><unitNumber>" + std::to_string(unit) + "</unitNumber>";
    if (!mac.empty()) xml += "<macAddress>" + mac + "</macAddress>";
    xml += "</VirtualDevice>";
  }
  return testing::MgmtDevices(xml);
}

class MachineWaitTest : public StandInTest {
 protected:
  VirtualMachine Vm() const { return NewVirtualMachine(client_, {"VirtualMachine", "vm-1"}); }
  std::size_t Waits() const { return server_.Requests("WaitForUpdatesEx").size(); }
  // Sets the property once the wait has taken in what it saw so far and asks again.
  void SetWhileWaiting(std::size_t waits_before, const std::string& path, MgmtValue value) {
    property::Eventually([&] { return Waits() >= waits_before + 2; });
    server_.Inventory().Set(kMachine, path, std::move(value));
  }

  const MgmtRef kMachine{"VirtualMachine", "vm-1"};
};

TEST_F(MachineWaitTest, PowerStateArrives) {
  auto& inv = server_.Inventory();
  inv.Set(kMachine, "summary.runtime.powerState",
          MgmtValue::Enum("VirtualMachinePowerState", "poweredOff"));
  auto waited = std::async(std::launch::async, [&] {
    return Vm().WaitForPowerState(kCtx, types::VirtualMachinePowerState("poweredOn"));
  });
  SetWhileWaiting(0, "summary.runtime.powerState",
                  MgmtValue::Enum("VirtualMachinePowerState", "poweredOn"));
  base::Error err = waited.get();
  EXPECT_FALSE(err) << err.Text();
}

TEST_F(MachineWaitTest, IPv4FlagWaitsPastOtherAddresses) {
  auto& inv = server_.Inventory();
  inv.Set(kMachine, "guest.ipAddress", MgmtValue::Text("fe80::1"));
  auto waited = std::async(std::launch::async, [&] { return Vm().WaitForIP(kCtx, {true}); });
  SetWhileWaiting(0, "guest.ipAddress", MgmtValue::Text("10.0.0.5"));
  auto [ip, err] = waited.get();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(ip, "10.0.0.5");

  // Without exactly one true flag, any address ends the wait; a mapped IPv4 address is IPv4.
  const struct {
    const char* address;
    std::vector<bool> flags;
  } at_once[] = {
      {"fe80::1", {}},      {"fe80::1", {true, true}},
      {"fe80::1", {false}}, {"::ffff:10.0.0.7", {true}},
      {"10.0.0.8", {true}},
  };
  for (const auto& c : at_once) {
    inv.Set(kMachine, "guest.ipAddress", MgmtValue::Text(c.address));
    auto [seen, wait_err] = Vm().WaitForIP(kCtx, c.flags);
    ASSERT_FALSE(wait_err) << c.address << ": " << wait_err.Text();
    EXPECT_EQ(seen, c.address);
  }
}

TEST_F(MachineWaitTest, NetIPCollectsAddressesByMac) {
  auto& inv = server_.Inventory();
  inv.Set(kMachine, "config.hardware.device", TwoCards());
  inv.Set(kMachine, "guest.net", MgmtGuestNet({{kMacA, {"fe80::1", "10.0.0.5"}}, {kMacB, {}}}));
  auto waited = std::async(std::launch::async, [&] { return Vm().WaitForNetIP(kCtx, true); });
  // The first wait (devices) ends on its first answer; the second's first answer leaves kMacB
  // without an address, so it asks a third time. Lists are not cleared between change sets.
  SetWhileWaiting(1, "guest.net",
                  MgmtGuestNet({{kMacA, {"10.0.0.5"}}, {kMacB, {"fe80::2", "10.0.0.6"}}}));
  auto [macs, err] = waited.get();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_THAT(macs, ElementsAre(Pair(kMacA, ElementsAre("10.0.0.5", "10.0.0.5")),
                                Pair(kMacB, ElementsAre("10.0.0.6"))));
}

TEST_F(MachineWaitTest, NetIPOfChosenDevices) {
  auto& inv = server_.Inventory();
  inv.Set(kMachine, "config.hardware.device", TwoCards());
  inv.Set(kMachine, "guest.net",
          MgmtGuestNet({{kMacA, {"10.0.0.5"}}, {kMacB, {"fe80::2", "10.0.0.6"}}}));
  // A card name stands for its MAC address; a MAC address stands for itself.
  auto [by_name, name_err] = Vm().WaitForNetIP(kCtx, false, {"ethernet-1"});
  ASSERT_FALSE(name_err) << name_err.Text();
  EXPECT_THAT(by_name, ElementsAre(Pair(kMacB, ElementsAre("fe80::2", "10.0.0.6"))));
  auto [by_mac, mac_err] = Vm().WaitForNetIP(kCtx, true, {kMacA});
  ASSERT_FALSE(mac_err) << mac_err.Text();
  EXPECT_THAT(by_mac, ElementsAre(Pair(kMacA, ElementsAre("10.0.0.5"))));

  // Without network cards, both waits end on their first change set.
  inv.Set(kMachine, "config.hardware.device", testing::MgmtDevices(""));
  auto [none, none_err] = Vm().WaitForNetIP(kCtx, true);
  ASSERT_FALSE(none_err) << none_err.Text();
  EXPECT_THAT(none, IsEmpty());
}

TEST_F(MachineWaitTest, NetIPWaitsForEveryCardsAddress) {
  auto& inv = server_.Inventory();
  inv.Set(kMachine, "config.hardware.device", TwoCards(""));
  inv.Set(kMachine, "guest.net", MgmtGuestNet({{kMacA, {"10.0.0.5"}}, {kMacB, {"10.0.0.6"}}}));
  auto waited = std::async(std::launch::async, [&] { return Vm().WaitForNetIP(kCtx, true); });
  // A card without its MAC address yet keeps the first wait going.
  SetWhileWaiting(0, "config.hardware.device", TwoCards());
  auto [macs, err] = waited.get();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_THAT(macs, ElementsAre(Pair(kMacA, ElementsAre("10.0.0.5")),
                                Pair(kMacB, ElementsAre("10.0.0.6"))));
}

TEST_F(MachineWaitTest, CancellationEndsEachWait) {
  auto& inv = server_.Inventory();
  inv.Set(kMachine, "summary.runtime.powerState",
          MgmtValue::Enum("VirtualMachinePowerState", "poweredOff"));
  inv.Set(kMachine, "guest.ipAddress", MgmtValue::Text("fe80::1"));
  inv.Set(kMachine, "config.hardware.device", TwoCards());
  inv.Set(kMachine, "guest.net", MgmtGuestNet({}));

  const struct {
    const char* name;
    std::function<std::string(const base::Context&)> wait;  // what it gave
    std::string want;
    std::size_t waits_until_blocked;  // the requests for updates before it waits for a change
  } waits[] = {
      {"power state",
       [&](const base::Context& ctx) {
         return base::ErrorString(
             Vm().WaitForPowerState(ctx, types::VirtualMachinePowerState("poweredOn")));
       },
       "<nil>", 2},
      {"IP",
       [&](const base::Context& ctx) {
         auto [ip, err] = Vm().WaitForIP(ctx, {true});
         return ip + " " + base::ErrorString(err);
       },
       "fe80::1 <nil>", 2},
      {"net IP",
       [&](const base::Context& ctx) {
         auto [macs, err] = Vm().WaitForNetIP(ctx, false, {"not-a-card"});
         return std::to_string(macs.size()) + " " + base::ErrorString(err);
       },
       "1 <nil>", 3},
  };
  for (const auto& w : waits) {
    auto [ctx, cancel] = base::WithCancel(kCtx);
    const std::size_t before = Waits();
    auto waited = std::async(std::launch::async, [&, ctx = ctx] { return w.wait(ctx); });
    property::Eventually([&] { return Waits() >= before + w.waits_until_blocked; });
    cancel();
    EXPECT_EQ(waited.get(), w.want) << w.name;
  }
}

}  // namespace
}  // namespace peldor::torvane::object
