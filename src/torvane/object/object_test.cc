// The reached managed-object wrappers against the stand-in management server: typed wrappers by
// kind, searches by address and DNS name, property reads and option queries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "testing/background.h"
#include "testing/mgmt_inventory.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/mo/managers.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/object/option_manager.h"
#include "torvane/object/search_index.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {
namespace {

using ::testing::HasSubstr;
using testing::MgmtValue;
using ::testing::Not;

using peldor::testing::kCtx;

// Checks which wrapper the factory picks for each kind, what that wrapper carries, and how an
// unknown kind is refused.
TEST(NewReference, WrapperPerKind) {
  // This client is never logged in and no server is running: making a wrapper only stores the
  // client and the reference, without a request.
  auto client = std::make_shared<dal25::Client>();
  const char* plain[] = {"Folder",
                         "StoragePod",
                         "Datacenter",
                         "VirtualApp",
                         "VirtualMachine",
                         "ComputeResource",
                         "ClusterComputeResource",
                         "HostSystem",
                         "Network",
                         "OpaqueNetwork",
                         "ResourcePool",
                         "DistributedVirtualSwitch",
                         "DistributedVirtualPortgroup",
                         "Datastore",
                         "TuvoraDistributedVirtualSwitch"};
  for (const char* kind : plain) {
    types::ManagedObjectReference e{kind, "obj-1"};
    auto [ref, err] = NewReference(client, e);
    ASSERT_FALSE(err) << kind;
    // The reference must come back whole, kind and id, whichever wrapper type the variant holds.
    EXPECT_EQ(ReferenceOf(ref), e);
    // The lambda is compiled for every alternative of the variant, so the static assertion covers
    // all of them at compile time, even one absent from the list above. The two expectations run
    // only for the wrapper that is held.
    std::visit(
        [&](const auto& w) {
          using W = std::decay_t<decltype(w)>;
          static_assert(std::is_base_of_v<Common, W>);
          EXPECT_EQ(w.Client(), client);
          EXPECT_EQ(w.InventoryPath, "");
        },
        ref);
  }
  // The loop above would also pass if a kind were given the wrong wrapper, so these checks pin the
  // alternative itself.
  EXPECT_TRUE(std::holds_alternative<HostSystem>(NewReference(client, {"HostSystem", "h"}).value));
  EXPECT_TRUE(std::holds_alternative<Datastore>(NewReference(client, {"Datastore", "d"}).value));

  // The kinds built on another kind are that kind too, with every operation of it.
  auto pod = NewReference(client, {"StoragePod", "group-p1"}).value;
  // std::get throws when the variant holds something else; asserting first gives a clear failure
  // instead.
  ASSERT_TRUE(std::holds_alternative<StoragePod>(pod));
  // The binding to a base reference compiles only while StoragePod is publicly derived from
  // Folder, so the line tests the inheritance as well as the value.
  const Folder& pod_folder = std::get<StoragePod>(pod);
  EXPECT_EQ(pod_folder.Reference().Value, "group-p1");
  auto app = NewReference(client, {"VirtualApp", "resgroup-v1"}).value;
  ASSERT_TRUE(std::holds_alternative<VirtualApp>(app));
  const ResourcePool& app_pool = std::get<VirtualApp>(app);
  EXPECT_EQ(app_pool.Reference().Value, "resgroup-v1");
  auto dvs = NewReference(client, {"TuvoraDistributedVirtualSwitch", "dvs-1"}).value;
  ASSERT_TRUE(std::holds_alternative<TuvoraDistributedVirtualSwitch>(dvs));
  const DistributedVirtualSwitch& switch_part = std::get<TuvoraDistributedVirtualSwitch>(dvs);
  // Seen as the base switch, the wrapper still keeps its own kind in the reference. Requests and
  // messages built from that reference therefore name the derived kind.
  EXPECT_EQ(switch_part.Reference().Type, "TuvoraDistributedVirtualSwitch");
  auto cluster = NewReference(client, {"ClusterComputeResource", "domain-c7"}).value;
  const ComputeResource& compute = std::get<ClusterComputeResource>(cluster);
  EXPECT_EQ(compute.Reference().Value, "domain-c7");

  // The search index is a managed object but not an inventory entity, so the factory has no
  // wrapper for it and names the kind in its error.
  auto [none, err] = NewReference(client, {"SearchIndex", "SearchIndex"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "Unknown managed entity: SearchIndex");
}

// The test framework makes a new fixture for each test, so properties, options and injected
// replies do not carry over from one test to another.
class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& inv = server_.Inventory();
    // This host's name is an address and the other host's is a DNS name, which lets the searches
    // below find one by each route.
    inv.Set({"HostSystem", "host-1"}, "name", MgmtValue::Text("10.0.0.5"));
    // Given as raw XML because the summary is a nested record; the port in it is used later to
    // prove that the inner levels are decoded.
    inv.Set({"HostSystem", "host-1"}, "summary",
            MgmtValue::Raw("HostListSummary",
                           "<config><name>10.0.0.5</name><port>443</port></config>"
                           "<overallStatus>green</overallStatus>"));
    inv.Set({"HostSystem", "host-2"}, "name", MgmtValue::Text("esx-2.example.test"));
    // The machine is planted with a guest address and no name, so a search can only reach it by
    // that address.
    inv.Set({"VirtualMachine", "vm-1"}, "guest.ipAddress", MgmtValue::Text("10.0.1.7"));
    client_ = property::LoggedInClient(server_);
  }

  // Members are destroyed in reverse order, so the fixture lets go of its client before the server
  // that the client talks to.
  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
};

TEST_F(ObjectTest, SearchesByAddressAndName) {
  SearchIndex si = NewSearchIndex(client_);
  Datacenter dc(client_, {"Datacenter", "datacenter-2"});

  // Finding nothing is a success with an empty optional, so callers must check the value as well
  // as the error.
  auto [none, none_err] = si.FindByIp(kCtx, nullptr, "10.9.9.9", false);
  EXPECT_FALSE(none_err);
  EXPECT_FALSE(none.has_value());
  // A null datacenter means a search without that limit, and the element is left out of the
  // request, not sent empty.
  EXPECT_THAT(server_.Requests("FindByIp").back().body, Not(HasSubstr("<datacenter")));

  // The last argument chooses what is searched for: false finds the host here, and true finds a
  // virtual machine further down.
  auto [host, host_err] = si.FindByIp(kCtx, &dc, "10.0.0.5", false);
  ASSERT_FALSE(host_err) << host_err.Text();
  ASSERT_TRUE(host.has_value() && std::holds_alternative<HostSystem>(*host));
  // The wrapper found shares the index's client, so it can be used for further requests at once.
  EXPECT_EQ(std::get<HostSystem>(*host).Client(), client_);
  EXPECT_EQ(ReferenceOf(*host), (types::ManagedObjectReference{"HostSystem", "host-1"}));
  // Matched as one unbroken run, so the order of the elements is checked together with their
  // values.
  EXPECT_THAT(server_.Requests("FindByIp").back().body,
              HasSubstr(R"(<_this type="SearchIndex">SearchIndex</_this>)"
                        R"(<datacenter type="Datacenter">datacenter-2</datacenter>)"
                        "<ip>10.0.0.5</ip><vmSearch>false</vmSearch>"));

  // Bound to the index and called later, as a function value.
  std::function<base::Result<std::optional<Reference>>(const base::Context&, const Datacenter*,
                                                       const std::string&, bool)>
      find = std::bind_front(&SearchIndex::FindByIp, si);
  // std::bind_front stored a copy of the index, so the function value does not depend on the local
  // variable.
  auto [vm, vm_err] = find(kCtx, nullptr, "10.0.1.7", true);
  ASSERT_FALSE(vm_err);
  ASSERT_TRUE(vm.has_value() && std::holds_alternative<VirtualMachine>(*vm));

  auto [by_name, name_err] = si.FindByDnsName(kCtx, &dc, "esx-2.example.test", false);
  ASSERT_FALSE(name_err);
  EXPECT_EQ(ReferenceOf(*by_name).Value, "host-2");
  EXPECT_THAT(server_.Requests("FindByDnsName").back().body,
              HasSubstr("<datacenter type=\"Datacenter\">datacenter-2</datacenter>"
                        "<dnsName>esx-2.example.test</dnsName>"));
  // The name search follows the same rules as the address search: no match is no error, and a null
  // datacenter is not sent.
  auto [missing, missing_err] = si.FindByDnsName(kCtx, nullptr, "nowhere.test", false);
  EXPECT_FALSE(missing_err);
  EXPECT_FALSE(missing.has_value());
  EXPECT_THAT(server_.Requests("FindByDnsName").back().body, Not(HasSubstr("<datacenter")));

  // A hand-written reply names an object that the factory has no wrapper for. The search must
  // report that as an error and not as an empty result, which would look like no match.
  server_.Inject("FindByIp",
                 {200,
                  {},
                  testing::ResponseEnvelope("<FindByIpResponse xmlns=\"urn:dal25\"><returnval "
                                            "type=\"SearchIndex\">SearchIndex</returnval>"
                                            "</FindByIpResponse>")});
  auto [odd, odd_err] = si.FindByIp(kCtx, nullptr, "10.0.0.5", false);
  ASSERT_TRUE(odd_err);
  EXPECT_EQ(odd_err.Text(), "Unknown managed entity: SearchIndex");
  EXPECT_FALSE(odd.has_value());
}

TEST_F(ObjectTest, PropertiesOfTheGivenObject) {
  // The wrapper's own reference is not what is read.
  HostSystem other(client_, {"HostSystem", "host-2"});
  const types::ManagedObjectReference host1{"HostSystem", "host-1"};

  dal25::mo::HostSystem record;
  // The paths asked for decide which fields of the record are filled; the others keep their
  // defaults.
  ASSERT_FALSE(other.Properties(kCtx, host1, {"name", "summary"}, &record));
  EXPECT_EQ(record.Name, "10.0.0.5");
  // The inner config is optional, so it is checked before the port is read through it.
  ASSERT_TRUE(record.Summary.Config.has_value());
  EXPECT_EQ(record.Summary.Config->Port, 443);
  EXPECT_THAT(server_.Requests("RetrieveProperties").back().body,
              HasSubstr("<pathSet>name</pathSet><pathSet>summary</pathSet>"));

  std::vector<types::ObjectContent> raw;
  // An empty path list asks for all properties of the object. Passing a vector of ObjectContent
  // gives the server's answer as it came, with no record filled from it.
  ASSERT_FALSE(other.Properties(kCtx, host1, {}, &raw));
  EXPECT_THAT(server_.Requests("RetrieveProperties").back().body,
              HasSubstr("<propSet><type>HostSystem</type><all>true</all></propSet>"));
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0].Obj, host1);
  // The fixture planted exactly two properties on this host, the name and the summary, so two must
  // come back.
  ASSERT_EQ(raw[0].PropSet.size(), 2u);
  EXPECT_EQ(raw[0].PropSet[1].Name, "summary");
  // The raw value keeps its concrete type, which is how a reader of untyped contents can tell what
  // it holds.
  EXPECT_EQ(raw[0].PropSet[1].Val.type()->name, "HostListSummary");
}

// The records the wrappers read are filled from the property paths they name.
TEST_F(ObjectTest, PropertiesFillTheWrapperRecords) {
  auto& inv = server_.Inventory();
  const testing::MgmtRef vm{"VirtualMachine", "vm-1"};
  // A list property arrives inside an ArrayOf element. Each entry states its own type, so the disk
  // and the network card must be decoded as different records within one list.
  inv.Set(vm, "config.hardware.device",
          MgmtValue::Raw("ArrayOfVirtualDevice",
                         "<VirtualDevice xsi:type=\"VirtualDisk\"><key>2000</key>"
                         "<backing xsi:type=\"VirtualDiskFlatVer2BackingInfo\">"
                         "<fileName>[ds1] vm/a.qdsk</fileName><diskMode>persistent</diskMode>"
                         "<changeId>52 1</changeId></backing><controllerKey>1000</controllerKey>"
                         "<unitNumber>0</unitNumber><capacityInKB>1024</capacityInKB>"
                         "</VirtualDevice>"
                         "<VirtualDevice xsi:type=\"VirtualBrendix3\"><key>4000</key>"
                         "<macAddress>00:50:56:aa:bb:cc</macAddress></VirtualDevice>"));
  // The path goes three levels down, so the state must land in the nested field although the rest
  // of the summary is never sent.
  inv.Set(vm, "summary.runtime.powerState",
          MgmtValue::Enum("VirtualMachinePowerState", "poweredOn"));
  // One snapshot is nested in another, which tests that the record can contain its own type: root
  // "s" with child "t".
  inv.Set(vm, "snapshot",
          MgmtValue::Raw("VirtualMachineSnapshotInfo",
                         "<rootSnapshotList><snapshot type=\"VirtualMachineSnapshot\">snapshot-1"
                         "</snapshot><vm type=\"VirtualMachine\">vm-1</vm><name>s</name>"
                         "<description></description><createTime>2024-05-01T12:00:00Z"
                         "</createTime><state>poweredOff</state><quiesced>false</quiesced>"
                         "<childSnapshotList><snapshot type=\"VirtualMachineSnapshot\">"
                         "snapshot-2</snapshot><vm type=\"VirtualMachine\">vm-1</vm>"
                         "<name>t</name><description></description><createTime>"
                         "2024-05-01T13:00:00Z</createTime><state>poweredOn</state>"
                         "<quiesced>true</quiesced></childSnapshotList></rootSnapshotList>"));
  // Lists sit inside lists here: the card has an ipConfig, which in turn holds a list of
  // addresses.
  inv.Set(vm, "guest.net",
          MgmtValue::Raw("ArrayOfGuestNicInfo",
                         "<GuestNicInfo><macAddress>00:50:56:aa:bb:cc</macAddress>"
                         "<connected>true</connected><deviceConfigId>4000</deviceConfigId>"
                         "<ipConfig><ipAddress><ipAddress>10.0.0.5</ipAddress>"
                         "<prefixLength>24</prefixLength></ipAddress></ipConfig></GuestNicInfo>"));
  VirtualMachine machine(client_, {"VirtualMachine", "vm-1"});
  dal25::mo::VirtualMachine record;
  // Four paths go out in one read, and their values are merged into the same record.
  ASSERT_FALSE(machine.Properties(
      kCtx, machine.Reference(),
      {"config.hardware.device", "summary.runtime.powerState", "snapshot", "guest.net"}, &record));
  // No path names the config itself. It has a value only because filling config.hardware.device
  // creates the levels above it.
  ASSERT_TRUE(record.Config.has_value());
  ASSERT_EQ(record.Config->Hardware.Device.size(), 2u);
  const auto* disk = types::PartOf<types::VirtualDisk>(record.Config->Hardware.Device[0]);
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->CapacityInKB, 1024);
  // The disk's backing is a held base type too, so it needs its own PartOf before its fields can
  // be read.
  const auto* flat = types::PartOf<types::VirtualDiskFlatVer2BackingInfo>(disk->Backing);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->ChangeId, "52 1");
  // The device was sent as a VirtualBrendix3, yet PartOf reaches it as a VirtualEthernetCard. It
  // accepts a base of the held type, so callers need not list every card model.
  EXPECT_EQ(
      types::PartOf<types::VirtualEthernetCard>(record.Config->Hardware.Device[1])->MacAddress,
      "00:50:56:aa:bb:cc");
  // The enum keeps the server's own text, so it is compared as a string.
  EXPECT_EQ(record.Summary.Runtime.PowerState.value, "poweredOn");
  ASSERT_TRUE(record.Snapshot.has_value());
  ASSERT_EQ(record.Snapshot->RootSnapshotList.size(), 1u);
  const auto& root = record.Snapshot->RootSnapshotList[0];
  EXPECT_EQ(root.Name, "s");
  // The size is checked first because the next line indexes the child list, and indexing an empty
  // vector is undefined.
  ASSERT_EQ(root.ChildSnapshotList.size(), 1u);
  EXPECT_EQ(root.ChildSnapshotList[0].Snapshot.Value, "snapshot-2");
  ASSERT_TRUE(record.Guest.has_value());
  ASSERT_EQ(record.Guest->Net.size(), 1u);
  ASSERT_TRUE(record.Guest->Net[0].IpConfig.has_value());
  EXPECT_EQ(record.Guest->Net[0].IpConfig->IpAddress[0].IpAddress, "10.0.0.5");

  const testing::MgmtRef host{"HostSystem", "host-1"};
  inv.Set(host, "config.virtualNicManagerInfo.netConfig",
          MgmtValue::Raw("ArrayOfVirtualNicManagerNetConfig",
                         "<VirtualNicManagerNetConfig><nicType>management</nicType>"
                         "<multiSelectAllowed>true</multiSelectAllowed><candidateVnic>"
                         "<device>vmk0</device><key>mgmt.vmk0</key><portgroup>pg</portgroup>"
                         "<spec><ip><dhcp>false</dhcp><ipAddress>10.0.0.9</ipAddress></ip>"
                         "</spec></candidateVnic><selectedVnic>mgmt.vmk0</selectedVnic>"
                         "</VirtualNicManagerNetConfig>"));
  dal25::mo::HostSystem host_record;
  // The read goes through the virtual machine's wrapper although the target is a host, since the
  // object is chosen by the reference passed in.
  ASSERT_FALSE(machine.Properties(kCtx, {"HostSystem", "host-1"},
                                  {"config.virtualNicManagerInfo.netConfig"}, &host_record));
  // Both levels are optional and the next line dereferences both, so both are checked here.
  ASSERT_TRUE(host_record.Config.has_value() && host_record.Config->VirtualNicManagerInfo);
  const auto& net = host_record.Config->VirtualNicManagerInfo->NetConfig;
  ASSERT_EQ(net.size(), 1u);
  EXPECT_EQ(net[0].CandidateVnic[0].Spec.Ip->IpAddress, "10.0.0.9");
  // The selected entry repeats the key of the candidate, "mgmt.vmk0", and not its device name
  // "vmk0"; matching the two has to go by key.
  EXPECT_EQ(net[0].SelectedVnic, std::vector<std::string>{"mgmt.vmk0"});

  const testing::MgmtRef snapshot{"VirtualMachineSnapshot", "snapshot-1"};
  // The hardware is read here as a whole record, so its devices are repeated device elements. When
  // the device list was itself the property, as above, the entries came inside an ArrayOf element.
  inv.Set(snapshot, "config.hardware",
          MgmtValue::Raw("VirtualHardware",
                         "<numCPU>2</numCPU><memoryMB>2048</memoryMB>"
                         "<device xsi:type=\"VirtualDisk\"><key>2000</key>"
                         "<controllerKey>1000</controllerKey><capacityInKB>1024</capacityInKB>"
                         "</device>"));
  dal25::mo::VirtualMachineSnapshot snapshot_record;
  ASSERT_FALSE(machine.Properties(kCtx, {"VirtualMachineSnapshot", "snapshot-1"},
                                  {"config.hardware"}, &snapshot_record));
  // In the snapshot's record the config is a plain member and not an optional, so it is read
  // without a check.
  EXPECT_EQ(snapshot_record.Config.Hardware.NumCPU, 2);
  ASSERT_EQ(snapshot_record.Config.Hardware.Device.size(), 1u);
  // The entry is a VirtualDisk, and its key is read through the VirtualDevice base that all
  // devices here share.
  EXPECT_EQ(types::PartOf<types::VirtualDevice>(snapshot_record.Config.Hardware.Device[0])->Key,
            2000);
}

TEST_F(ObjectTest, OptionQueries) {
  // Two options with a common prefix are planted, so a query for one full key must not bring back
  // the other.
  server_.SetOption("config.harnel.sso.sts.uri", MgmtValue::Text("https://127.0.0.1/sts"));
  server_.SetOption("config.harnel.sso.admin.uri", MgmtValue::Text("https://127.0.0.1/admin"));
  OptionManager om(client_, {"OptionManager", "VpxSettings"});

  auto [one, err] = om.Query(kCtx, "config.harnel.sso.sts.uri");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(one.size(), 1u);
  const auto* option = dal25::types::PartOf<types::OptionValue>(one[0]);
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->Key, "config.harnel.sso.sts.uri");
  // The value is held without a static type and value() gives a bare pointer. The cast is valid
  // only because the option was planted as text; a number would need another type here.
  EXPECT_EQ(*static_cast<const std::string*>(option->Value.value()), "https://127.0.0.1/sts");
  EXPECT_THAT(server_.Requests("QueryOptions").back().body,
              HasSubstr("<name>config.harnel.sso.sts.uri</name>"));

  // An empty name asks for every option, and the name element is then left out of the request.
  // Both planted options come back.
  auto [all, all_err] = om.Query(kCtx, "");
  ASSERT_FALSE(all_err);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_THAT(server_.Requests("QueryOptions").back().body, Not(HasSubstr("<name>")));

  // An unknown name gives an empty list and no error here, so callers must check the size before
  // taking the first entry.
  auto [none, none_err] = om.Query(kCtx, "config.unknown");
  EXPECT_FALSE(none_err);
  EXPECT_TRUE(none.empty());

  // The same query succeeded a moment ago, so the error can only come from the injected fault and
  // must not be turned into an empty list.
  server_.Inject("QueryOptions", testing::MgmtServer::NotAuthenticatedFault());
  EXPECT_TRUE(om.Query(kCtx, "").err);
}

}  // namespace
}  // namespace peldor::torvane::object
