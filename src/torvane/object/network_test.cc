// Networks, distributed switches, the option manager's updates and the history collector's
// paging controls against the stand-in management server.
#include "torvane/object/network.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_replies.h"
#include "torvane/dal25/types/held.h"
#include "torvane/object/history_collector.h"
#include "torvane/object/option_manager.h"
#include "torvane/object/stand_in_test_fixture.h"
#include "torvane/object/wrappers.h"

namespace peldor::torvane::object {
namespace {

using peldor::testing::kCtx;
using ::testing::HasSubstr;
using testing::MgmtValue;
using ::testing::Not;

// The tests plant server properties under these references and build their wrappers from the same
// kind and id, so a wrapper reads exactly what was planted.
const testing::MgmtRef kPortgroup{"DistributedVirtualPortgroup", "dvportgroup-1"};
const testing::MgmtRef kSwitch{"DistributedVirtualSwitch", "dvs-1"};
const testing::MgmtRef kOpaque{"OpaqueNetwork", "on-1"};

using NetworkTest = StandInTest;

// Gives null when the backing holds another record type, so each caller asserts on the pointer
// before reading through it.
template <class T>
const T* BackingAs(const types::BaseVirtualDeviceBackingInfo& backing) {
  return types::PartOf<T>(backing);
}

TEST_F(NetworkTest, SwitchesAreNoBacking) {
  // Later compared with the count at the end. Reads made while the fixture was set up therefore do
  // not matter, only those made by the calls below.
  const std::size_t reads = server_.Requests("RetrieveProperties").size();
  DistributedVirtualSwitch dvs = NewDistributedVirtualSwitch(client_, {kSwitch.kind, kSwitch.id});
  EXPECT_EQ(dvs.EthernetCardBackingInfo(kCtx).err.Text(),
            "type DistributedVirtualSwitch (DistributedVirtualSwitch:dvs-1) cannot be used for "
            "EthernetCardBackingInfo");
  // Once a path is set it replaces the reference inside the parentheses, while the kind in front
  // still comes from the reference.
  dvs.SetInventoryPath("/dc1/network/dvs1");
  EXPECT_EQ(dvs.EthernetCardBackingInfo(kCtx).err.Text(),
            "type DistributedVirtualSwitch (/dc1/network/dvs1) cannot be used for "
            "EthernetCardBackingInfo");

  // This kind has no constructor function of its own in the header, so the wrapper comes from the
  // general factory. The method it calls is inherited, yet the message must name the derived kind.
  auto [wrapper, err] = NewReference(client_, {"TuvoraDistributedVirtualSwitch", "dvs-2"});
  ASSERT_FALSE(err) << err.Text();
  const auto& tuvora = std::get<TuvoraDistributedVirtualSwitch>(wrapper);
  EXPECT_EQ(tuvora.GetInventoryPath(), "");
  EXPECT_EQ(tuvora.EthernetCardBackingInfo(kCtx).err.Text(),
            "type TuvoraDistributedVirtualSwitch (TuvoraDistributedVirtualSwitch:dvs-2) cannot "
            "be used for EthernetCardBackingInfo");
  EXPECT_EQ(server_.Requests("RetrieveProperties").size(), reads) << "no request for a switch";
}

// Walks through the two reads of the method: first without a switch on the port group, then with
// both objects complete, then with a failing server.
TEST_F(NetworkTest, PortgroupBackingNamesTheSwitchAndTheGroup) {
  const DistributedVirtualPortgroup pg =
      NewDistributedVirtualPortgroup(client_, {kPortgroup.kind, kPortgroup.id});
  EXPECT_EQ(pg.GetInventoryPath(), "");
  // Only the key is planted, so the first read succeeds and the error comes from the check for a
  // missing switch.
  server_.Inventory().Set(kPortgroup, "key", MgmtValue::Text("dvportgroup-1"));
  auto [none, err] = pg.EthernetCardBackingInfo(kCtx);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(),
            "failed to create EthernetCardBackingInfo for DistributedVirtualPortgroup:"
            "dvportgroup-1: System.Read privilege required for config.distributedVirtualSwitch");

  // Two objects have to be filled: the port group points to the switch, and the uuid is read from
  // the switch itself.
  server_.Inventory().Set(kPortgroup, "config.distributedVirtualSwitch", MgmtValue::Ref(kSwitch));
  server_.Inventory().Set(kSwitch, "uuid", MgmtValue::Text("50 2e 9b 1a"));
  auto [backing, backing_err] = pg.EthernetCardBackingInfo(kCtx);
  ASSERT_FALSE(backing_err) << backing_err.Text();
  const auto* port =
      BackingAs<types::VirtualEthernetCardDistributedVirtualPortBackingInfo>(backing);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Port.SwitchUuid, "50 2e 9b 1a");
  EXPECT_EQ(port->Port.PortgroupKey, "dvportgroup-1");
  // The backing names the group and not one port in it, so the port key and the connection cookie
  // stay unset.
  EXPECT_EQ(port->Port.PortKey, "");
  EXPECT_FALSE(port->Port.ConnectionCookie.has_value());
  // The last read on record is the second one, which asks the switch for its uuid.
  EXPECT_THAT(LastBody("RetrieveProperties"), HasSubstr("<pathSet>uuid</pathSet>"));

  // The injected fault meets the first read, that of the port group, and its text has to reach the
  // caller.
  server_.Inject("RetrieveProperties", testing::MgmtFault("gone", "ManagedObjectNotFound"));
  EXPECT_THAT(pg.EthernetCardBackingInfo(kCtx).err.Text(), HasSubstr("gone"));
}

TEST_F(NetworkTest, StandardNetworkBackingIsItsName) {
  const testing::MgmtRef net{"Network", "network-7"};
  const Network network = NewNetwork(client_, {net.kind, net.id});
  // The object is known to the server but has no name. That must give a backing with an empty
  // device name and not an error.
  server_.Inventory().Set(net, "summary", MgmtValue::Unset());  // no "name"
  auto [unnamed, err] = network.EthernetCardBackingInfo(kCtx);
  ASSERT_FALSE(err) << err.Text();
  const auto* plain = BackingAs<types::VirtualEthernetCardNetworkBackingInfo>(unnamed);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->DeviceName, "");

  server_.Inventory().Set(net, "name", MgmtValue::Text("VM Network"));
  auto [named, named_err] = network.EthernetCardBackingInfo(kCtx);
  ASSERT_FALSE(named_err) << named_err.Text();
  // The pointer now looks into the second result; the earlier one pointed into the record held by
  // the first.
  plain = BackingAs<types::VirtualEthernetCardNetworkBackingInfo>(named);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->DeviceName, "VM Network");
  EXPECT_FALSE(plain->Network.has_value());
}

// Offers the three cases that Summary tells apart: no summary, a summary of the general kind, and
// the opaque kind that a backing can be built from.
TEST_F(NetworkTest, OpaqueNetworksNeedAnOpaqueSummary) {
  OpaqueNetwork on = NewOpaqueNetwork(client_, {kOpaque.kind, kOpaque.id});
  server_.Inventory().Set(kOpaque, "summary", MgmtValue::Unset());
  auto [none, err] = on.EthernetCardBackingInfo(kCtx);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "OpaqueNetwork:on-1 unsupported network summary type: <nil>");

  // A well-formed summary of the general kind still fails, because Summary compares the held type
  // exactly.
  server_.Inventory().Set(
      kOpaque, "summary",
      MgmtValue::Raw("NetworkSummary", "<name>n</name><accessible>true</accessible>"));
  // Setting the path shows that this message uses the wrapper's String(), which gives "reference @
  // path". The text used in the switch and port group messages would give the path alone.
  on.SetInventoryPath("/dc1/network/n");
  auto [plain, plain_err] = on.Summary(kCtx);
  ASSERT_TRUE(plain_err);
  EXPECT_THAT(plain_err.Text(), HasSubstr("OpaqueNetwork:on-1 @ /dc1/network/n unsupported "
                                          "network summary type: "));
  // The kind is matched on its own, as the type's printed form may hold more than the bare name.
  EXPECT_THAT(plain_err.Text(), HasSubstr("NetworkSummary"));

  server_.Inventory().Set(kOpaque, "summary",
                          MgmtValue::Raw("OpaqueNetworkSummary",
                                         "<name>n</name><accessible>true</accessible>"
                                         "<opaqueNetworkId>ls-1</opaqueNetworkId>"
                                         "<opaqueNetworkType>nsx.LogicalSwitch"
                                         "</opaqueNetworkType>"));
  // The same wrapper now succeeds, since every call reads the summary again and nothing is kept
  // from the failed ones.
  auto [backing, backing_err] = on.EthernetCardBackingInfo(kCtx);
  ASSERT_FALSE(backing_err) << backing_err.Text();
  const auto* opaque = BackingAs<types::VirtualEthernetCardOpaqueNetworkBackingInfo>(backing);
  ASSERT_NE(opaque, nullptr);
  EXPECT_EQ(opaque->OpaqueNetworkId, "ls-1");
  EXPECT_EQ(opaque->OpaqueNetworkType, "nsx.LogicalSwitch");
}

TEST_F(NetworkTest, SwitchAndPortgroupRequests) {
  const DistributedVirtualSwitch dvs =
      NewDistributedVirtualSwitch(client_, {kSwitch.kind, kSwitch.id});
  auto spec = std::make_shared<types::DVSConfigSpec>();
  spec->Name = "dvs-renamed";
  // The spec travels as a holder of the base type, so the body must still name the concrete
  // DVSConfigSpec for the server to know which record it got.
  auto [reconfigure, err] =
      dvs.Reconfigure(kCtx, types::Held<types::BaseDVSConfigSpec>(std::move(spec)));
  ASSERT_FALSE(err) << err.Text();
  // Wait returns an error value, so false means that the task finished without one.
  EXPECT_FALSE(reconfigure.Wait(kCtx));
  EXPECT_THAT(LastBody("ReconfigureDvs_Task"), HasSubstr("DVSConfigSpec"));
  EXPECT_THAT(LastBody("ReconfigureDvs_Task"), HasSubstr("<name>dvs-renamed</name>"));

  types::DVPortgroupConfigSpec a;
  a.Name = "pg-a";
  types::DVPortgroupConfigSpec b;
  b.Name = "pg-b";
  ASSERT_FALSE(dvs.AddPortgroup(kCtx, {a, b}).err);
  // A list is sent as one element per entry, in the order given. Fields that were never set are
  // left out: the first entry has only a name, so its element is just
  // <spec><name>pg-a</name></spec>.
  EXPECT_THAT(LastBody("AddDVPortgroup_Task"),
              HasSubstr("<spec><name>pg-a</name></spec><spec><name>pg-b</name></spec>"));

  types::DVPortConfigSpec port;
  port.Operation = "edit";
  port.Key = "12";
  ASSERT_FALSE(dvs.ReconfigureDVPort(kCtx, {port}).err);
  EXPECT_THAT(LastBody("ReconfigureDVPort_Task"),
              HasSubstr("<port><operation>edit</operation><key>12</key></port>"));

  // A switch without ports must give an empty list and no error.
  auto [no_ports, no_ports_err] = dvs.FetchDVPorts(kCtx, std::nullopt);
  ASSERT_FALSE(no_ports_err) << no_ports_err.Text();
  EXPECT_TRUE(no_ports.empty());
  // Missing criteria leave the element out altogether. The pattern has no closing bracket, so a
  // tag with attributes would be caught as well.
  EXPECT_THAT(LastBody("FetchDVPorts"), Not(HasSubstr("<criteria")));
  // Neither port says whether it is connected, and both are expected back below. The test proves
  // that the criteria are sent and the ports decoded, not that the server filters.
  server_.HostManagers().SetPorts(
      kSwitch, {"<key>1</key><dvsUuid>u</dvsUuid>", "<key>2</key><dvsUuid>u</dvsUuid>"});
  types::DistributedVirtualSwitchPortCriteria criteria;
  criteria.Connected = true;
  auto [ports, ports_err] = dvs.FetchDVPorts(kCtx, criteria);
  ASSERT_FALSE(ports_err) << ports_err.Text();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[1].Key, "2");
  EXPECT_THAT(LastBody("FetchDVPorts"),
              HasSubstr("<criteria><connected>true</connected></criteria>"));

  const DistributedVirtualPortgroup pg =
      NewDistributedVirtualPortgroup(client_, {kPortgroup.kind, kPortgroup.id});
  types::DVPortgroupConfigSpec pg_spec;
  // One number is enough here: it must appear under its own element name in the body.
  pg_spec.NumPorts = 16;
  ASSERT_FALSE(pg.Reconfigure(kCtx, pg_spec).err);
  EXPECT_THAT(LastBody("ReconfigureDVPortgroup_Task"), HasSubstr("<numPorts>16</numPorts>"));
}

// The collector's id contains square brackets, which have to arrive unchanged in the request.
TEST_F(NetworkTest, CollectorPagingControls) {
  const HistoryCollector collector =
      NewHistoryCollector(client_, {"EventHistoryCollector", "session[1]collector-1"});
  // These controls return a bare error and no value, so a false result is success.
  ASSERT_FALSE(collector.SetPageSize(kCtx, 50));
  EXPECT_THAT(LastBody("SetCollectorPageSize"), HasSubstr("<maxCount>50</maxCount>"));
  EXPECT_THAT(LastBody("SetCollectorPageSize"),
              HasSubstr(R"(<_this type="EventHistoryCollector">session[1]collector-1</_this>)"));
  ASSERT_FALSE(collector.Reset(kCtx));
  ASSERT_FALSE(collector.Rewind(kCtx));
  // One request for each call: Reset and Rewind must not stand in for one another or send anything
  // twice.
  EXPECT_EQ(server_.Requests("ResetCollector").size(), 1u);
  EXPECT_EQ(server_.Requests("RewindCollector").size(), 1u);

  // The fault answers the next Rewind only after the counts above were taken, so it cannot disturb
  // them.
  server_.Inject("RewindCollector", testing::MgmtFault("collector gone", "ManagedObjectNotFound"));
  EXPECT_THAT(collector.Rewind(kCtx).Text(), HasSubstr("collector gone"));
}

// An option's value can be of different types, so the request has to state the type beside each
// value.
TEST_F(NetworkTest, OptionUpdatesSendEachValueWithItsType) {
  const OptionManager options = NewOptionManager(client_, {"OptionManager", "VpxSettings"});
  auto text = std::make_shared<types::OptionValue>();
  text->Key = "config.log.level";
  types::HoldValue(text->Value, std::string("verbose"));
  auto number = std::make_shared<types::OptionValue>();
  number->Key = "config.log.maxFiles";
  // The width is spelled out because the held C++ type decides the type on the wire: a 32-bit
  // integer is expected as xsd:int, and the string above as xsd:string.
  types::HoldValue(number->Value, std::int32_t{12});
  // Both options go out in a single call, so the one body read below has to contain both.
  ASSERT_FALSE(options.Update(kCtx, {types::Held<types::BaseOptionValue>(text),
                                     types::Held<types::BaseOptionValue>(number)}));
  const std::string body = LastBody("UpdateOptions");
  EXPECT_THAT(body, HasSubstr("<key>config.log.level</key>"));
  EXPECT_THAT(body, HasSubstr("xsd:string"));
  // The pattern starts at the bracket that ends the opening tag, so it matches whatever attributes
  // that tag carries.
  EXPECT_THAT(body, HasSubstr(">verbose</value>"));
  EXPECT_THAT(body, HasSubstr("<key>config.log.maxFiles</key>"));
  EXPECT_THAT(body, HasSubstr("xsd:int"));
  EXPECT_THAT(body, HasSubstr(">12</value>"));
  EXPECT_THAT(body, HasSubstr("OptionValue"));

  // Reading the option back shows that the update changed the server's stored options and was not
  // merely accepted.
  auto [read, err] = options.Query(kCtx, "config.log.level");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(types::PartOf<types::OptionValue>(read[0])->Key, "config.log.level");
}

}  // namespace
}  // namespace peldor::torvane::object
