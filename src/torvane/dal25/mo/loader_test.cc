// Loading decoded object contents into managed-object records: property paths, conversions,
// polymorphic fields, missing properties, destinations and the failures of each.
#include "torvane/dal25/mo/loader.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/reflect/registry.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/mo/managers.h"
#include "torvane/dal25/soap/dal_fault_error.h"
#include "torvane/dal25/types/registry.h"
#include "torvane/dal25/xml/decoder.h"

namespace peldor::torvane::dal25::mo {

// A list record whose one field is not named after it.
struct ArrayOfWidget {
  // The loader unwraps a list record by the member named after it: cut ArrayOf from ArrayOfWidget
  // and it looks for Widget. This member is called Item, so loading the list fails, which
  // ValuesThatDoNotFitAndMissingProperties relies on.
  std::vector<std::string> Item;
};
// The xml tag lets the decoder fill Item from the item elements, so decoding succeeds and the
// failure comes from the loader.
PELDOR_RECORD(ArrayOfWidget, "mo", PELDOR_FIELD(Item, R"(xml:"item")"))

namespace {

namespace reflect = base::reflect;

// The object contents of a property-collector answer, each <returnval> one object.
std::vector<types::ObjectContent> Contents(std::string_view returnvals) {
  // The registry must be filled before decoding, since types::Types is asked for the xsi:type
  // names in the document.
  types::RegisterTypes();
  std::string doc =
      "<RetrievePropertiesResponse xmlns=\"urn:dal25\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
      std::string(returnvals) + "</RetrievePropertiesResponse>";
  types::RetrievePropertiesResponse res;
  xml::Decoder d(doc);
  // ArrayOfWidget exists in this test alone and is answered here; other names go to the registry.
  d.TypeFunc = [](std::string_view name) -> const reflect::Type* {
    if (name == "ArrayOfWidget") return reflect::TypeOf<ArrayOfWidget>();
    return types::Types(name);
  };
  base::Error err = d.Decode(&res);
  // EXPECT and not ASSERT, because a fatal assertion can be used just in functions returning void.
  // After a failed decode the test goes on with whatever was read.
  EXPECT_FALSE(err) << err.Text();
  return res.Returnval;
}

// The arguments are pasted in unescaped, so props must already be well-formed XML. Empty props
// give an object with a reference and no properties.
std::string Object(std::string_view kind, std::string_view id, std::string_view props) {
  return "<returnval><obj type=\"" + std::string(kind) + "\">" + std::string(id) + "</obj>" +
         std::string(props) + "</returnval>";
}

// val is the whole value element with its xsi:type. An empty string gives a property that is named
// but has no value, as for parent in the host test.
std::string Prop(std::string_view name, std::string_view val) {
  return "<propSet><name>" + std::string(name) + "</name>" + std::string(val) + "</propSet>";
}

// The inner fault element carries the concrete type, for example NoPermission; the outer one is
// its wrapper.
std::string Missing(std::string_view path, std::string_view fault) {
  return "<missingSet><path>" + std::string(path) + "</path><fault><fault xsi:type=\"" +
         std::string(fault) + "\"></fault></fault></missingSet>";
}

// One net configuration holding one candidate adapter, nested deeply enough to show that a list
// value arrives with its inner records intact.
constexpr std::string_view kNetConfig =
    "<val xsi:type=\"ArrayOfVirtualNicManagerNetConfig\"><VirtualNicManagerNetConfig>"
    "<nicType>management</nicType><multiSelectAllowed>true</multiSelectAllowed>"
    "<candidateVnic><device>vmk0</device><key>key-vim.host.VirtualNic-vmk0</key>"
    "<portgroup>Management Network</portgroup><spec><ip><dhcp>false</dhcp>"
    "<ipAddress>10.0.0.5</ipAddress></ip></spec></candidateVnic>"
    "</VirtualNicManagerNetConfig></val>";

TEST(Loader, HostPropertiesLandInTheirFields) {
  // The paths differ in depth on purpose. The nicType path leads into a list and
  // config.hardware.device has no place in the record; both must be passed over without an error,
  // so nicType stays management and not vmotion.
  auto content = Contents(Object(
      "HostSystem", "host-9",
      Prop("name", "<val xsi:type=\"xsd:string\">esx-9</val>") +
          Prop("summary.config.port", "<val xsi:type=\"xsd:int\">443</val>") +
          Prop("runtime.connectionState",
               "<val xsi:type=\"HostSystemConnectionState\">connected</val>") +
          Prop("config.virtualNicManagerInfo.netConfig", kNetConfig) +
          Prop("config.virtualNicManagerInfo.netConfig.nicType",
               "<val xsi:type=\"xsd:string\">vmotion</val>") +
          Prop("config.hardware.device", "<val xsi:type=\"xsd:string\">x</val>") +
          Prop("parent", "") +
          Prop("vm",
               "<val xsi:type=\"ArrayOfManagedObjectReference\"><ManagedObjectReference "
               "type=\"VirtualMachine\">vm-1</ManagedObjectReference><ManagedObjectReference "
               "type=\"VirtualMachine\">vm-2</ManagedObjectReference></val>") +
          Prop("runtime.bootTime", "<val xsi:type=\"xsd:dateTime\">2024-05-01T12:00:00Z</val>")));
  HostSystem host;
  // The answer names parent without a value, so this old reference must be gone after the load.
  host.Parent = types::ManagedObjectReference{"Folder", "stale"};
  ASSERT_FALSE(LoadObjectContent(content, &host));
  EXPECT_EQ(host.Self, (types::ManagedObjectReference{"HostSystem", "host-9"}));
  EXPECT_EQ(host.Name, "esx-9");
  // Nothing set Config directly: the loader had to create the optional on its way along
  // summary.config.port.
  ASSERT_TRUE(host.Summary.Config.has_value());
  EXPECT_EQ(host.Summary.Config->Port, 443);
  EXPECT_EQ(host.Runtime.ConnectionState.value, "connected");
  ASSERT_TRUE(host.Runtime.BootTime.has_value());
  EXPECT_EQ(host.Runtime.BootTime->MarshalText().value, "2024-05-01T12:00:00Z");
  ASSERT_TRUE(host.Config && host.Config->VirtualNicManagerInfo);
  const auto& net = host.Config->VirtualNicManagerInfo->NetConfig;
  ASSERT_EQ(net.size(), 1u);
  EXPECT_EQ(net[0].NicType, "management");
  ASSERT_EQ(net[0].CandidateVnic.size(), 1u);
  ASSERT_TRUE(net[0].CandidateVnic[0].Spec.Ip.has_value());
  EXPECT_EQ(net[0].CandidateVnic[0].Spec.Ip->IpAddress, "10.0.0.5");
  EXPECT_FALSE(host.Parent.has_value());
  ASSERT_EQ(host.Vm.size(), 2u);
  EXPECT_EQ(host.Vm[1].Value, "vm-2");
}

TEST(Loader, NetworksAndPolymorphicFields) {
  Network network;
  ASSERT_FALSE(LoadObjectContent(
      Contents(Object("Network", "network-7",
                      Prop("name", "<val xsi:type=\"xsd:string\">VM Network</val>") +
                          Prop("parent",
                               "<val type=\"Folder\" xsi:type=\"ManagedObjectReference\">"
                               "group-n5</val>"))),
      &network));
  EXPECT_EQ(network.Name, "VM Network");
  // Network declares a Name besides the one of its entity base. The property goes to the outer one
  // and the inherited one stays empty.
  EXPECT_EQ(network.Entity().Name, "");
  ASSERT_TRUE(network.Parent.has_value());
  EXPECT_EQ(network.Parent->Value, "group-n5");

  DistributedVirtualSwitch dvs;
  ASSERT_FALSE(
      LoadObjectContent(Contents(Object("DistributedVirtualSwitch", "dvs-1",
                                        Prop("config",
                                             "<val xsi:type=\"DVSConfigInfo\"><uuid>u-1</uuid>"
                                             "<name>dswitch</name></val>"))),
                        &dvs));
  // The polymorphic field holds a shared pointer to the concrete type. value() gives an untyped
  // pointer, so the type is checked before the cast below.
  ASSERT_EQ(dvs.Config.type(), reflect::TypeOf<std::shared_ptr<types::DVSConfigInfo>>());
  const auto& config =
      *static_cast<const std::shared_ptr<types::DVSConfigInfo>*>(dvs.Config.value());
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->Uuid, "u-1");
}

TEST(Loader, ValuesThatDoNotFitAndMissingProperties) {
  struct Case {
    std::string name;
    std::string content;
    std::string error;  // empty: loads
  } cases[] = {
      {"text field given a number",
       Object("HostSystem", "host-1", Prop("name", "<val xsi:type=\"xsd:int\">5</val>")),
       "cannot assign \"string\" (string) to \"int32\" (int32)"},
      {"family that the value is not of",
       Object("DistributedVirtualSwitch", "dvs-1",
              Prop("config", "<val xsi:type=\"HostListSummary\"></val>")),
       "type HostListSummary doesn't implement BaseDVSConfigInfo"},
      {"list record without the member",
       Object("HostSystem", "host-1",
              Prop("vm", "<val xsi:type=\"ArrayOfWidget\"><item>a</item></val>")),
       "expected ArrayOfWidget type to have field Widget"},
      {"unknown kind", Object("FooBar", "x-1", ""), "unknown type: FooBar"},
      {"missing property", Object("HostSystem", "host-1", Missing("name", "NoPermission")),
       "NoPermission"},
      {"missing properties a machine may lack",
       Object("VirtualMachine", "vm-1",
              Prop("name", "<val xsi:type=\"xsd:string\">v</val>") +
                  Missing("environmentBrowser", "NoPermission") +
                  Missing("alarmActionsEnabled", "NoPermission")),
       ""},
      {"other missing property of a machine",
       Object("VirtualMachine", "vm-1", Missing("name", "NotAuthenticated")), "NotAuthenticated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<reflect::Any> loaded;
    // A list of reflect::Any takes records of whatever kind, so one destination serves hosts,
    // switches, machines and the unknown kind.
    base::Error err = LoadObjectContent(Contents(c.content), &loaded);
    EXPECT_EQ(base::ErrorString(err), c.error.empty() ? "<nil>" : c.error);
    // An object that fails adds nothing to the list; a machine whose missing properties are
    // tolerated still adds its record.
    EXPECT_EQ(loaded.size(), c.error.empty() ? 1u : 0u);
  }
  std::vector<reflect::Any> loaded;
  base::Error fault = LoadObjectContent(
      Contents(Object("HostSystem", "host-1", Missing("name", "NoPermission"))), &loaded);
  // The error keeps the fault as a typed value, so callers can examine it and need not compare
  // text.
  EXPECT_NE(fault.As<soap::dalFaultError>(), nullptr);
}

TEST(Loader, Destinations) {
  const std::string host =
      Object("HostSystem", "host-1", Prop("name", "<val xsi:type=\"xsd:string\">h1</val>"));
  const std::string host2 = Object("HostSystem", "host-2", "");
  const std::string host3 = Object("HostSystem", "host-3", "");

  // The record type is spelled out because it cannot be deduced from nullptr.
  EXPECT_EQ(LoadObjectContent<HostSystem>(Contents(host), nullptr).Text(), "need pointer");
  int number = 0;
  EXPECT_EQ(LoadObjectContent(Contents(host), &number).Text(), "unexpected type");

  HostSystem untouched;
  untouched.Name = "keep";
  // An empty answer is no error and leaves the destination as it was.
  EXPECT_FALSE(LoadObjectContent({}, &untouched));
  EXPECT_EQ(untouched.Name, "keep");
  // A single record cannot take two objects, so this is refused and neither is picked.
  EXPECT_EQ(LoadObjectContent(Contents(host + host2), &untouched).Text(), "more than 1 result");

  ComputeResource compute;
  // A record of a base kind accepts an object of a derived kind: a cluster loads into
  // ComputeResource. The Datacenter case below shows that an unrelated kind is an error.
  ASSERT_FALSE(LoadObjectContent(
      Contents(Object("ClusterComputeResource", "domain-c7",
                      Prop("name", "<val xsi:type=\"xsd:string\">cluster</val>"))),
      &compute));
  EXPECT_EQ(compute.Self.Value, "domain-c7");
  EXPECT_EQ(compute.Name, "cluster");

  Datacenter datacenter;
  EXPECT_TRUE(LoadObjectContent(Contents(host), &datacenter));

  std::vector<ManagedEntity> entities;
  ASSERT_FALSE(LoadObjectContent(Contents(host + host2 + host3), &entities));
  ASSERT_EQ(entities.size(), 3u);
  EXPECT_EQ(entities[0].Name, "h1");
  EXPECT_EQ(entities[2].Self.Value, "host-3");

  std::vector<reflect::Any> records;
  ASSERT_FALSE(LoadObjectContent(Contents(host + host2 + host3), &records));
  ASSERT_EQ(records.size(), 3u);
  // Unlike the ManagedEntity list above, which keeps just the entity part, each element here keeps
  // its full kind.
  for (const auto& r : records) EXPECT_EQ(r.type(), reflect::TypeOf<HostSystem>());

  std::vector<HostSystem> hosts;
  // Loading stops at the first object that fails. Of host-1, the unknown x and host-3, the first
  // stays in the list and the last is not reached.
  EXPECT_EQ(LoadObjectContent(Contents(host + Object("FooBar", "x", "") + host3), &hosts).Text(),
            "unknown type: FooBar");
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0].Name, "h1");

  // Passing true asks for a shared pointer to the record instead of the record itself, as the type
  // check below shows.
  auto [ref, ref_err] = ObjectContentToType(Contents(host)[0], true);
  ASSERT_FALSE(ref_err) << ref_err.Text();
  ASSERT_EQ(ref.type(), reflect::TypeOf<std::shared_ptr<HostSystem>>());
  EXPECT_EQ((*static_cast<const std::shared_ptr<HostSystem>*>(ref.value()))->Name, "h1");
}

TEST(Loader, TablesOfANewKindBuiltFromTwoThreadsAtOnce) {
  // No other test here uses HostFirewallSystem. Using it earlier could leave its table already
  // built, and the threads would no longer meet in the building.
  std::shared_ptr<const typeInfo> a, b;
  std::thread first([&] { a = typeInfoForType("HostFirewallSystem").value; });
  std::thread second([&] { b = typeInfoForType("HostFirewallSystem").value; });
  // Both joins must come before a and b are read: they order the writes of the threads before the
  // checks, and destroying a thread that is still joinable ends the program.
  first.join();
  second.join();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->self, b->self);
  EXPECT_EQ(a->typ, reflect::TypeOf<HostFirewallSystem>());
}

}  // namespace
}  // namespace peldor::torvane::dal25::mo
