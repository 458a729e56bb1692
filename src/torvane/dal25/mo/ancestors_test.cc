// The ancestry of objects on the stand-in management server: the request's specs, chains through
// clusters, virtual applications and networks, names, broken chains and failures.
#include "torvane/dal25/mo/ancestors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_inventory.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/dal25/types/method_records.h"

namespace peldor::torvane::dal25::mo {
namespace {

using testing::MgmtRef;
using testing::MgmtValue;

using peldor::testing::kCtx;
// The property collector that the calls below pass to Ancestors.
const types::ManagedObjectReference kPc{"PropertyCollector", "propertyCollector"};

// An absent parent is stored as an unset property, which is what marks the root of a chain.
void Entity(testing::MgmtInventory& inv, const MgmtRef& obj, std::string name,
            std::optional<MgmtRef> parent) {
  inv.Set(obj, "name", MgmtValue::Text(name));
  inv.Set(obj, "parent", parent ? MgmtValue::Ref(*parent) : MgmtValue::Unset());
}

// Holds a small inventory: the root Datacenters contains dc, and dc contains three folders. Below
// host are cluster and esx-9, below vm are app and web, and below network are VM Network and a
// switch with an empty name.
class AncestorsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here ends the setup, and GoogleTest then skips the test body, so tests can use
  // client_ without a check.
  void SetUp() override {
    auto& inv = server_.Inventory();
    Entity(inv, root_, "Datacenters", std::nullopt);
    Entity(inv, dc_, "dc", root_);
    Entity(inv, host_folder_, "host", dc_);
    Entity(inv, cluster_, "cluster", host_folder_);
    Entity(inv, host_, "esx-9", cluster_);
    Entity(inv, vm_folder_, "vm", dc_);
    Entity(inv, vapp_, "app", vm_folder_);
    // Written out because Entity sets no parentVApp: this machine's only way up is through its
    // virtual application.
    inv.Set(vm_, "name", MgmtValue::Text("web"));
    inv.Set(vm_, "parent", MgmtValue::Unset());
    inv.Set(vm_, "parentVApp", MgmtValue::Ref(vapp_));
    Entity(inv, net_folder_, "network", dc_);
    Entity(inv, network_, "VM Network", net_folder_);
    Entity(inv, dvs_, "", net_folder_);

    auto soap_client = soap::NewClient(boost::urls::url(server_.Url()), false);
    ASSERT_FALSE(soap_client->SetRootCAs(server_.CaFile()));
    auto [client, err] = NewClient(kCtx, soap_client);
    ASSERT_FALSE(err) << err.Text();
    client_ = client;
    // Reading properties needs a session; FailuresAndBrokenChains drops it and gets a fault.
    types::Login login;
    login.This = {"SessionManager", "SessionManager"};
    login.UserName = "user";
    login.Password = "pass";
    ASSERT_FALSE(methods::Login(kCtx, *client_, login).err);
  }

  // Gives each entity as id/name, root first. An error fails the test but does not stop it, so an
  // expected empty chain also proves that the call succeeded.
  std::vector<std::string> Chain(const MgmtRef& obj) {
    auto [chain, err] = Ancestors(kCtx, *client_, kPc, {obj.kind, obj.id});
    EXPECT_FALSE(err) << err.Text();
    std::vector<std::string> out;
    for (const ManagedEntity& e : chain) out.push_back(e.Self.Value + "/" + e.Name);
    return out;
  }

  // Declared before client_, so the fixture lets go of the client before the server is destroyed.
  testing::MgmtServer server_;
  std::shared_ptr<Client> client_;
  MgmtRef root_{"Folder", "group-d1"}, dc_{"Datacenter", "dc-1"},
      host_folder_{"Folder", "group-h4"}, cluster_{"ClusterComputeResource", "domain-c7"},
      host_{"HostSystem", "host-9"}, vm_folder_{"Folder", "group-v3"},
      vapp_{"VirtualApp", "resgroup-v8"}, vm_{"VirtualMachine", "vm-5"},
      net_folder_{"Folder", "group-n5"}, network_{"Network", "network-7"},
      dvs_{"DistributedVirtualSwitch", "dvs-2"};
};

TEST_F(AncestorsTest, TheRequestFollowsParentsAndParentApplications) {
  EXPECT_THAT(Chain(host_),
              ::testing::ElementsAre("group-d1/Datacenters", "dc-1/dc", "group-h4/host",
                                     "domain-c7/cluster", "host-9/esx-9"));
  // One request for a chain of five shows that the server does the climbing, not repeated calls.
  auto requests = server_.Requests("RetrieveProperties");
  ASSERT_EQ(requests.size(), 1u);
  const std::string& body = requests[0].body;
  EXPECT_THAT(body, ::testing::HasSubstr(
                        "<objectSet><obj type=\"HostSystem\">host-9</obj><skip>false</skip>"));
  EXPECT_THAT(body, ::testing::HasSubstr("<name>traverseParent</name><type>ManagedEntity</type>"
                                         "<path>parent</path><skip>false</skip>"));
  // A missing first path needs no check of its own: find would return npos, the largest value, and
  // the comparison would fail.
  std::size_t first = body.find("<path>parent</path>");
  std::size_t second =
      body.find("<type>VirtualMachine</type><path>parentVApp</path><skip>false</skip>");
  ASSERT_NE(second, std::string::npos) << body;
  EXPECT_LT(first, second);
  std::size_t entity_spec = body.find(
      "<propSet><type>ManagedEntity</type><pathSet>name</pathSet><pathSet>parent</pathSet></"
      "propSet>");
  std::size_t vm_spec =
      body.find("<propSet><type>VirtualMachine</type><pathSet>parentVApp</pathSet></propSet>");
  ASSERT_NE(entity_spec, std::string::npos) << body;
  EXPECT_LT(entity_spec, vm_spec);
}

TEST_F(AncestorsTest, Chains) {
  EXPECT_THAT(Chain(root_), ::testing::ElementsAre("group-d1/Datacenters"));
  // The step from vm-5 to resgroup-v8 comes from parentVApp, as the machine's parent is unset.
  EXPECT_THAT(Chain(vm_), ::testing::ElementsAre("group-d1/Datacenters", "dc-1/dc", "group-v3/vm",
                                                 "resgroup-v8/app", "vm-5/web"));
  EXPECT_THAT(Chain(network_), ::testing::ElementsAre("group-d1/Datacenters", "dc-1/dc",
                                                      "group-n5/network", "network-7/VM Network"));
  // A switch may have an empty name, hence nothing after the slash.
  EXPECT_THAT(Chain(dvs_), ::testing::ElementsAre("group-d1/Datacenters", "dc-1/dc",
                                                  "group-n5/network", "dvs-2/"));
}

TEST_F(AncestorsTest, FailuresAndBrokenChains) {
  // One nameless folder in the middle of the chain fails the whole call, and no partial chain
  // comes back.
  server_.Inventory().Set(host_folder_, "name", MgmtValue::Text(""));
  auto [none, err] = Ancestors(kCtx, *client_, kPc, {host_.kind, host_.id});
  EXPECT_EQ(base::ErrorString(err),
            "types.ManagedObjectReference{Type:\"Folder\", Value:\"group-h4\"} Name is empty");
  EXPECT_TRUE(none.empty());

  // The cluster's parent is gone: the chain ends at the root's side of the gap.
  server_.Inventory().Set(host_folder_, "name", MgmtValue::Text("host"));
  server_.Inventory().Set(cluster_, "parent", MgmtValue::Ref({"Folder", "group-gone"}));
  server_.Inventory().Set(host_, "parent", MgmtValue::Ref(cluster_));
  server_.Inventory().Set(root_, "childEntity", MgmtValue::Refs({host_}));
  // The climb stops at the missing folder, so no result lacks a parent. The first pass finds
  // nothing to start from, and the chain is empty without an error.
  EXPECT_TRUE(Chain(host_).empty());

  // The server's fault has to arrive unchanged, so that a caller can still find its type with As.
  server_.DropSessions();
  auto [chain, fault] = Ancestors(kCtx, *client_, kPc, {host_.kind, host_.id});
  EXPECT_NE(fault.As<soap::soapFaultError>(), nullptr) << base::ErrorString(fault);
  EXPECT_TRUE(chain.empty());
}

TEST_F(AncestorsTest, ResultsThatDoNotFormOneChainGiveThePartOneCanBuild) {
  // A made-up reply with two unconnected results: a host whose parent is group-x, and a root
  // folder.
  server_.Inject(
      "RetrieveProperties",
      {200,
       {},
       testing::ResponseEnvelope(
           "<RetrievePropertiesResponse xmlns=\"urn:dal25\">"
           "<returnval><obj type=\"HostSystem\">host-9</obj><propSet><name>name</name>"
           "<val xsi:type=\"xsd:string\">esx-9</val></propSet><propSet><name>parent</name>"
           "<val type=\"Folder\" xsi:type=\"ManagedObjectReference\">group-x</val></propSet>"
           "</returnval><returnval><obj type=\"Folder\">group-d1</obj><propSet><name>name</name>"
           "<val xsi:type=\"xsd:string\">Datacenters</val></propSet></returnval>"
           "</RetrievePropertiesResponse>")});
  // The first pass skips the host, which has a parent, and takes group-d1. The second seeks a
  // child of group-d1, finds that the host's parent is group-x, and ends the walk.
  EXPECT_THAT(Chain(host_), ::testing::ElementsAre("group-d1/Datacenters"));

  // A result of a known type that has no entity part is an error, unlike a gap in the chain.
  server_.Inject(
      "RetrieveProperties",
      {200,
       {},
       testing::ResponseEnvelope("<RetrievePropertiesResponse xmlns=\"urn:dal25\"><returnval>"
                                 "<obj type=\"SessionManager\">SessionManager</obj></returnval>"
                                 "</RetrievePropertiesResponse>")});
  auto [chain, err] = Ancestors(kCtx, *client_, kPc, {host_.kind, host_.id});
  EXPECT_EQ(base::ErrorString(err), "Ancestors: SessionManager is not a managed entity");
}

}  // namespace
}  // namespace peldor::torvane::dal25::mo
