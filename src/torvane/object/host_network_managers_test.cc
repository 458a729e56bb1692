// A host's network, firewall, service, date-time, account and virtual-NIC managers against the
// stand-in management server: virtual-NIC selection (the DURV path through the host's DURV
// system included), the property reads and the requests of the plain operations.
#include "torvane/object/host_network_managers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_replies.h"
#include "torvane/object/errors.h"
#include "torvane/object/host_config_manager.h"
#include "torvane/object/stand_in_test_fixture.h"

namespace peldor::torvane::object {
namespace {

using peldor::testing::kCtx;
using ::testing::HasSubstr;
using testing::MgmtValue;
using ::testing::Not;

const testing::MgmtRef kNicHost{"HostSystem", "host-1"};
const testing::MgmtRef kDurvSystem{"HostDurvSystem", "durvSystem-1"};

// One port entry in the form the inventory stores it. It serves both as starting data and as the
// expected result, and the comparison is on the exact text, so the ipConfig element has to stay
// ahead of device and no whitespace may be added.
std::string DurvPort(const std::string& device, bool with_ip = false) {
  // The std::string conversion is required: the conditional yields a character pointer, and two of
  // those cannot be joined with +.
  return "<DurvHostConfigInfoNetworkInfoPortConfig>" +
         std::string(with_ip ? "<ipConfig><upstreamIpAddress>10.0.0.1</upstreamIpAddress>"
                               "<downstreamIpAddress>10.0.0.2</downstreamIpAddress></ipConfig>"
                             : "") +
         "<device>" + device + "</device></DurvHostConfigInfoNetworkInfoPortConfig>";
}

// Wraps the joined entries as the array value of the whole property. This differs from
// MgmtValue::Unset(), which stands for a configuration that reports no such property.
MgmtValue DurvPorts(const std::string& ports_xml) {
  return MgmtValue::Raw("ArrayOfDurvHostConfigInfoNetworkInfoPortConfig", ports_xml);
}

class HostNetworkManagersTest : public StandInTest {
 protected:
  // By default the host has a DURV system, so a test for a host without one must unset this
  // property itself.
  void SetUp() override {
    server_.Inventory().Set(kNicHost, "configManager.durvSystem", MgmtValue::Ref(kDurvSystem));
    StandInTest::SetUp();
  }

  // The host reference given here has to name the same object as kNicHost, because the DURV path
  // looks up the DURV system on that host. A new wrapper is built at each call, so a changed
  // inventory value is not hidden by state from an earlier one.
  HostVirtualNicManager Nics() const {
    return NewHostVirtualNicManager(client_, {"HostVirtualNicManager", "nicManager-1"},
                                    {"HostSystem", "host-1"});
  }
  // The port element of the last DURV update's configuration.
  std::string LastPorts() const {
    // The slice runs from the opening networkInfo tag up to, but not including, the closing one.
    const std::string body = LastBody("UpdateDurv_Task");
    const std::size_t from = body.find("<networkInfo>");
    const std::size_t to = body.find("</networkInfo>");
    // Without this check a missing opening tag would make substr throw; with it the caller's
    // matcher fails and prints the mismatch.
    if (from == std::string::npos || to == std::string::npos) return "";
    return body.substr(from, to - from);
  }
};

TEST_F(HostNetworkManagersTest, OnlyTheExactDurvTypeGoesThroughTheDurvSystem) {
  // Replaces the link made in SetUp, so that a call taking the DURV path can be recognised by its
  // ErrNotSupported.
  server_.Inventory().Set(kNicHost, "configManager.durvSystem", MgmtValue::Unset());
  base::Error err = Nics().SelectVnic(kCtx, "durv", "vmk1");
  EXPECT_TRUE(err.Is(ErrNotSupported)) << err.Text();
  // The refusal must come without falling back to the plain API method, which would otherwise
  // receive a "durv" type.
  EXPECT_TRUE(server_.Requests("SelectVnicForNicType").empty());
  EXPECT_TRUE(Nics().DeselectVnic(kCtx, "durv", "vmk1").Is(ErrNotSupported));
  EXPECT_TRUE(server_.Requests("UpdateDurv_Task").empty());

  // "Durv" differs from the special type in case alone. A comparison that ignored case would send
  // it down the DURV path and fail here, since the host still has no DURV system.
  for (const char* type : {"Durv", "management"}) {
    ASSERT_FALSE(Nics().SelectVnic(kCtx, type, "vmk1")) << type;
    EXPECT_THAT(LastBody("SelectVnicForNicType"),
                HasSubstr(std::string("<nicType>") + type + "</nicType><device>vmk1</device>"));
  }
  // One request for each type in the loop; the earlier "durv" call added none.
  EXPECT_EQ(server_.Requests("SelectVnicForNicType").size(), 2u);
  ASSERT_FALSE(Nics().DeselectVnic(kCtx, "management", "vmk2"));
  EXPECT_THAT(LastBody("DeselectVnicForNicType"),
              HasSubstr("<nicType>management</nicType><device>vmk2</device>"));
  // The plain path addresses the virtual-NIC manager itself, not the host stored beside it.
  EXPECT_THAT(LastBody("DeselectVnicForNicType"),
              HasSubstr(R"(<_this type="HostVirtualNicManager">nicManager-1</_this>)"));
}

TEST_F(HostNetworkManagersTest, DurvSelectionRewritesThePortList) {
  // Every case acts on vmk1, and want is the exact list stored afterwards. The vmk0 entry in the
  // second case carries addresses to show that the rewrite leaves the settings of other devices
  // alone, while the first case shows that vmk1's own addresses are lost when it is selected
  // again.
  struct Case {
    const char* name;
    std::optional<std::string> ports;  // none: the configuration has no network part
    bool select;
    std::string want;
  } cases[] = {
      {"enabling a listed device moves it to the end without addresses",
       DurvPort("vmk1", true) + DurvPort("vmk2"), true, DurvPort("vmk2") + DurvPort("vmk1")},
      {"disabling an absent device keeps the list", DurvPort("vmk0", true) + DurvPort("vmk2"),
       false, DurvPort("vmk0", true) + DurvPort("vmk2")},
      {"disabling a listed device drops it", DurvPort("vmk1") + DurvPort("vmk2"), false,
       DurvPort("vmk2")},
      {"a configuration without network part starts empty", std::nullopt, true, DurvPort("vmk1")},
  };
  for (const Case& c : cases) {
    // The starting list must be set again for each case, because the previous update has
    // overwritten this same property.
    server_.Inventory().Set(kDurvSystem, "config.networkInfo.port",
                            c.ports ? DurvPorts(*c.ports) : MgmtValue::Unset());
    // Requests pile up over the loop, so each case compares against the count taken just before
    // its call.
    const std::size_t before = server_.Requests("UpdateDurv_Task").size();
    base::Error err = c.select ? Nics().SelectVnic(kCtx, "durv", "vmk1")
                               : Nics().DeselectVnic(kCtx, "durv", "vmk1");
    ASSERT_FALSE(err) << c.name << ": " << err.Text();
    // Exactly one update is expected even when the list does not change, as when an absent device
    // is disabled.
    ASSERT_EQ(server_.Requests("UpdateDurv_Task").size(), before + 1) << c.name;
    // The request's ports, in the form the stand-in keeps them.
    auto stored = server_.Inventory().Get(kDurvSystem, "config.networkInfo.port");
    // Stops the test before the dereference below if the property is not there.
    ASSERT_TRUE(stored) << c.name;
    EXPECT_EQ(stored->inner, c.want) << c.name;
  }
  // Waiting for the task must not have replaced the port read as the last RetrieveProperties
  // request.
  EXPECT_THAT(LastBody("RetrieveProperties"),
              HasSubstr("<pathSet>config.networkInfo.port</pathSet>"));
  // On the wire the entries are named port, while the inventory keeps them under their type name,
  // so the request needs a check of its own. It belongs to the last case, where the list is vmk1
  // alone.
  EXPECT_THAT(LastPorts(), HasSubstr("<port><device>vmk1</device></port>"));
  EXPECT_TRUE(server_.Requests("SelectVnicForNicType").empty());
}

// Covers two separate failures: a task that starts and later ends in error, and a request that is
// refused before there is a task.
TEST_F(HostNetworkManagersTest, DurvSelectionWaitsForTheUpdateTask) {
  server_.Inventory().Set(kDurvSystem, "config.networkInfo.port", DurvPorts(DurvPort("vmk2")));
  // The task is first seen running and then failed. An implementation that returned as soon as the
  // update was accepted would report success and fail the assertion below.
  server_.ScriptTasks("UpdateDurv_Task",
                      {{"running", 10}, {"error", 0, "", "", "InvalidState", "vmk1 is busy"}});
  base::Error err = Nics().SelectVnic(kCtx, "durv", "vmk1");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "vmk1 is busy");

  // Here the update request itself faults, so the error has to come from starting the task rather
  // than from waiting for it.
  server_.Inject("UpdateDurv_Task", testing::MgmtFault("not now", "InvalidState"));
  err = Nics().SelectVnic(kCtx, "durv", "vmk1");
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Text(), HasSubstr("not now"));
}

// Takes three property reads through the same states: unset, which is not an error, then set, then
// a failing request, which must not be mistaken for unset.
TEST_F(HostNetworkManagersTest, PropertyReads) {
  const testing::MgmtRef fw{"HostFirewallSystem", "firewallSystem-1"};
  const HostFirewallSystem firewall = NewHostFirewallSystem(client_, {fw.kind, fw.id});
  // An unset property has to arrive as an empty optional, which callers can tell apart from a
  // firewall record with default values.
  server_.Inventory().Set(fw, "firewallInfo", MgmtValue::Unset());
  auto [none, none_err] = firewall.Info(kCtx);
  ASSERT_FALSE(none_err) << none_err.Text();
  EXPECT_FALSE(none.has_value());
  server_.Inventory().Set(fw, "firewallInfo",
                          MgmtValue::Raw("HostFirewallInfo",
                                         "<defaultPolicy><incomingBlocked>true</incomingBlocked>"
                                         "</defaultPolicy><ruleset><key>sshServer</key>"
                                         "<label>SSH</label><required>false</required>"
                                         "<enabled>true</enabled></ruleset>"));
  auto [info, err] = firewall.Info(kCtx);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(info.has_value());
  // The size is asserted, not just expected, because the next line indexes the vector.
  ASSERT_EQ(info->Ruleset.size(), 1u);
  EXPECT_EQ(info->Ruleset[0].Key, "sshServer");

  const testing::MgmtRef ss{"HostServiceSystem", "serviceSystem-1"};
  const HostServiceSystem services = NewHostServiceSystem(client_, {ss.kind, ss.id});
  // For a list, unset and empty look the same to the caller: both give an empty vector.
  server_.Inventory().Set(ss, "serviceInfo.service", MgmtValue::Unset());
  auto [no_services, no_services_err] = services.Service(kCtx);
  ASSERT_FALSE(no_services_err) << no_services_err.Text();
  EXPECT_TRUE(no_services.empty());
  server_.Inventory().Set(ss, "serviceInfo.service",
                          MgmtValue::Raw("ArrayOfHostService",
                                         "<HostService><key>ntpd</key><label>NTP</label>"
                                         "<required>false</required><uninstallable>false"
                                         "</uninstallable><running>true</running>"
                                         "<policy>on</policy></HostService>"));
  auto [listed, listed_err] = services.Service(kCtx);
  ASSERT_FALSE(listed_err) << listed_err.Text();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].Key, "ntpd");
  EXPECT_TRUE(listed[0].Running);
  EXPECT_THAT(LastBody("RetrieveProperties"), HasSubstr("<pathSet>serviceInfo.service</pathSet>"));

  const testing::MgmtRef nm{"HostVirtualNicManager", "nicManager-1"};
  // Info of this manager returns a plain record, so an unset property shows only as an empty
  // NetConfig.
  server_.Inventory().Set(nm, "info", MgmtValue::Unset());
  auto [empty, empty_err] = Nics().Info(kCtx);
  ASSERT_FALSE(empty_err) << empty_err.Text();
  EXPECT_TRUE(empty.NetConfig.empty());
  server_.Inventory().Set(nm, "info",
                          MgmtValue::Raw("HostVirtualNicManagerInfo",
                                         "<netConfig><nicType>management</nicType>"
                                         "<multiSelectAllowed>true</multiSelectAllowed>"
                                         "</netConfig>"));
  auto [nic_info, nic_err] = Nics().Info(kCtx);
  ASSERT_FALSE(nic_err) << nic_err.Text();
  ASSERT_EQ(nic_info.NetConfig.size(), 1u);
  EXPECT_EQ(nic_info.NetConfig[0].NicType, "management");

  // This one injection has to fail all three reads below, so it comes after the reads that must
  // succeed.
  server_.Inject("RetrieveProperties", testing::MgmtFault("gone", "ManagedObjectNotFound"));
  EXPECT_TRUE(firewall.Info(kCtx).err);
  EXPECT_TRUE(services.Service(kCtx).err);
  EXPECT_TRUE(Nics().Info(kCtx).err);
}

TEST_F(HostNetworkManagersTest, PlainOperationRequests) {
  const HostNetworkSystem net = NewHostNetworkSystem(client_, {"HostNetworkSystem", "ns-1"});
  ASSERT_FALSE(net.AddVirtualSwitch(kCtx, "vSwitch1", std::nullopt));
  EXPECT_THAT(LastBody("AddVirtualSwitch"), HasSubstr("<vswitchName>vSwitch1</vswitchName>"));
  // The pattern leaves the tag open so that it would also catch a spec element carrying
  // attributes.
  EXPECT_THAT(LastBody("AddVirtualSwitch"), Not(HasSubstr("<spec")));
  types::HostVirtualSwitchSpec spec;
  spec.NumPorts = 64;
  ASSERT_FALSE(net.AddVirtualSwitch(kCtx, "vSwitch2", spec));
  EXPECT_THAT(LastBody("AddVirtualSwitch"), HasSubstr("<numPorts>64</numPorts>"));
  // A default-constructed spec must still produce a spec element, unlike the optional one of
  // AddVirtualSwitch.
  ASSERT_FALSE(net.UpdateVirtualSwitch(kCtx, "vSwitch1", {}));
  EXPECT_THAT(LastBody("UpdateVirtualSwitch"), HasSubstr("<spec>"));

  // The device name comes from the server's reply, and the removal below passes it back, which
  // checks that the returned text is usable as it is.
  auto [nic, nic_err] = net.AddVirtualNic(kCtx, "Management", {});
  ASSERT_FALSE(nic_err) << nic_err.Text();
  EXPECT_EQ(nic, "vmk10");
  EXPECT_THAT(LastBody("AddVirtualNic"), HasSubstr("<portgroup>Management</portgroup>"));
  ASSERT_FALSE(net.RemoveVirtualNic(kCtx, nic));
  EXPECT_THAT(LastBody("RemoveVirtualNic"), HasSubstr("<device>vmk10</device>"));
  ASSERT_FALSE(net.RemovePortGroup(kCtx, "pg1"));
  EXPECT_THAT(LastBody("RemovePortGroup"), HasSubstr("<pgName>pg1</pgName>"));
  ASSERT_FALSE(net.RefreshNetworkSystem(kCtx));
  // With no devices given the request must hold no device element at all, which asks for the hints
  // of all devices.
  ASSERT_FALSE(net.QueryNetworkHint(kCtx, {}).err);
  EXPECT_THAT(LastBody("QueryNetworkHint"), Not(HasSubstr("<device>")));

  const HostFirewallSystem fw = NewHostFirewallSystem(client_, {"HostFirewallSystem", "fw-1"});
  ASSERT_FALSE(fw.EnableRuleset(kCtx, "sshServer"));
  ASSERT_FALSE(fw.DisableRuleset(kCtx, "sshServer"));
  ASSERT_FALSE(fw.Refresh(kCtx));
  EXPECT_THAT(LastBody("DisableRuleset"), HasSubstr("<id>sshServer</id>"));
  // Counted under the API name, since the wrapper's Refresh is sent as RefreshFirewall.
  EXPECT_EQ(server_.Requests("RefreshFirewall").size(), 1u);

  const HostServiceSystem ss = NewHostServiceSystem(client_, {"HostServiceSystem", "ss-1"});
  ASSERT_FALSE(ss.Start(kCtx, "ntpd"));
  ASSERT_FALSE(ss.Stop(kCtx, "ntpd"));
  ASSERT_FALSE(ss.Restart(kCtx, "ntpd"));
  ASSERT_FALSE(ss.UpdatePolicy(kCtx, "ntpd", "automatic"));
  EXPECT_THAT(LastBody("UpdateServicePolicy"),
              HasSubstr("<id>ntpd</id><policy>automatic</policy>"));
  EXPECT_EQ(server_.Requests("RestartService").size(), 1u);

  const HostDateTimeSystem clock =
      NewHostDateTimeSystem(client_, {"HostDateTimeSystem", "dateTimeSystem-1"});
  dal25::xml::DateTime when;
  ASSERT_FALSE(when.UnmarshalText("2025-03-04T05:06:07Z"));
  ASSERT_FALSE(clock.Update(kCtx, when));
  auto [now, now_err] = clock.Query(kCtx);
  ASSERT_FALSE(now_err) << now_err.Text();
  EXPECT_EQ(now, when);
  types::HostDateTimeConfig config;
  config.TimeZone = "UTC";
  ASSERT_FALSE(clock.UpdateConfig(kCtx, config));
  EXPECT_THAT(LastBody("UpdateDateTimeConfig"), HasSubstr("<timeZone>UTC</timeZone>"));

  // The reference's kind differs from the wrapper's name, and the calls must work with the kind
  // supplied.
  const HostAccountManager accounts =
      NewHostAccountManager(client_, {"HostLocalAccountManager", "ha-localacctmgr"});
  types::HostAccountSpec user;
  user.Id = "alice";
  user.Description = "ops";
  ASSERT_FALSE(accounts.Create(kCtx, user));
  // The type name has to appear in the request along with the fields.
  EXPECT_THAT(LastBody("CreateUser"), HasSubstr("HostAccountSpec"));
  EXPECT_THAT(LastBody("CreateUser"), HasSubstr("<id>alice</id>"));
  ASSERT_FALSE(accounts.Update(kCtx, user));
  ASSERT_FALSE(accounts.Remove(kCtx, "alice"));
  EXPECT_THAT(LastBody("RemoveUser"), HasSubstr("<userName>alice</userName>"));

  // Start succeeded earlier in this test, so the error below can only come from the injected
  // fault.
  server_.Inject("StartService", testing::MgmtFault("no such service", "NotFound"));
  base::Error fault = ss.Start(kCtx, "nope");
  ASSERT_TRUE(fault);
  EXPECT_THAT(fault.Text(), HasSubstr("no such service"));
}

// Checks that a manager obtained from the configuration manager, not built by hand, also carries
// its host and can therefore take the DURV path.
TEST_F(HostNetworkManagersTest, TheConfigurationManagerHandsOutTheNicManagerWithItsHost) {
  server_.Inventory().Set(kNicHost, "configManager.virtualNicManager",
                          MgmtValue::Ref({"HostVirtualNicManager", "nicManager-1"}));
  auto [nics, err] =
      NewHostConfigManager(client_, {"HostSystem", "host-1"}).VirtualNicManager(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(nics.Host.Reference(), (types::ManagedObjectReference{"HostSystem", "host-1"}));
  // The list exists but has no entries, so the selected device must end up as its only one.
  server_.Inventory().Set(kDurvSystem, "config.networkInfo.port", DurvPorts(""));
  ASSERT_FALSE(nics.SelectVnic(kCtx, "durv", "vmk3"));
  EXPECT_EQ(server_.Inventory().Get(kDurvSystem, "config.networkInfo.port")->inner,
            DurvPort("vmk3"));
}

}  // namespace
}  // namespace peldor::torvane::object
