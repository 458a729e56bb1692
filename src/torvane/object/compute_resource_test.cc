// Compute resources and clusters against the stand-in management server: their hosts with
// inventory paths, datastores, resource pool and configuration, and the requests of their plain
// operations.
#include "torvane/object/compute_resource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_replies.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/types/held.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {
namespace {

using ::testing::HasSubstr;
using testing::MgmtValue;
using ::testing::Not;

using peldor::testing::kCtx;

// Every test starts with a cluster of two named hosts and a logged-in client. The client is
// declared after the server, so it is released first.
class ComputeResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& inv = server_.Inventory();
    inv.Set(kCluster, "host",
            MgmtValue::Refs({{"HostSystem", "host-1"}, {"HostSystem", "host-2"}}));
    inv.Set({"HostSystem", "host-1"}, "name", MgmtValue::Text("h1"));
    inv.Set({"HostSystem", "host-2"}, "name", MgmtValue::Text("h2"));
    client_ = property::LoggedInClient(server_);
  }

  ClusterComputeResource Cluster() const {
    return NewClusterComputeResource(client_, {"ClusterComputeResource", "domain-c1"});
  }
  // Counts the property reads the server has received so far, so a test can compare the number
  // before and after a call.
  std::size_t Retrievals() const { return server_.Requests("RetrieveProperties").size(); }

  const testing::MgmtRef kCluster{"ClusterComputeResource", "domain-c1"};
  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
};

TEST_F(ComputeResourceTest, HostsTakeTheInventoryPathJoinedWithTheirNames) {
  // Each row pairs the cluster's path with the path expected for host h1: plain, with a trailing
  // slash, with doubled slashes and dot elements, and empty. In the third row "x/.." cancels out,
  // leaving "/dc1/host/cluster1/h1".
  struct Case {
    const char* inventory_path;
    const char* want_h1;
  } cases[] = {
      {"/dc1/host/cluster1", "/dc1/host/cluster1/h1"},
      {"/dc1/host/cluster1/", "/dc1/host/cluster1/h1"},
      {"/dc1//host/./x/../cluster1", "/dc1/host/cluster1/h1"},
      {"", "h1"},
  };
  for (const Case& c : cases) {
    ClusterComputeResource cluster = Cluster();
    cluster.SetInventoryPath(c.inventory_path);
    auto [hosts, err] = cluster.Hosts(kCtx);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(hosts.size(), 2u) << c.inventory_path;
    EXPECT_EQ(hosts[0].InventoryPath, c.want_h1) << c.inventory_path;
    EXPECT_EQ(hosts[0].Reference(), (types::ManagedObjectReference{"HostSystem", "host-1"}));
    EXPECT_EQ(hosts[0].Client(), client_);
    // Name takes the last element of the joined path, so this checks the second host's path in
    // every row, including the one where the path is the bare name.
    EXPECT_EQ(hosts[1].Name(), "h2");
  }
  // The last read must be the one for names, which follows the read of the host list.
  EXPECT_THAT(server_.Requests("RetrieveProperties").back().body,
              HasSubstr("<pathSet>name</pathSet>"));
}

TEST_F(ComputeResourceTest, NoHostsReadNoNames) {
  // This replaces the two hosts from SetUp with an empty list, so the property is still present
  // but holds no references.
  server_.Inventory().Set(kCluster, "host", MgmtValue::Refs({}));
  // The count is taken as a baseline because reads made before this point, such as during login,
  // would otherwise be mixed in.
  const std::size_t before = Retrievals();
  auto [hosts, err] = Cluster().Hosts(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(hosts.empty());
  ASSERT_EQ(Retrievals(), before + 1) << "only the hosts' list is read";
  EXPECT_THAT(server_.Requests("RetrieveProperties").back().body,
              HasSubstr("<pathSet>host</pathSet>"));
}

TEST_F(ComputeResourceTest, DatastoresAndResourcePool) {
  auto& inv = server_.Inventory();
  // The references are deliberately out of numeric order, so a result sorted by value would fail
  // the checks below.
  inv.Set(kCluster, "datastore",
          MgmtValue::Refs({{"Datastore", "datastore-2"}, {"Datastore", "datastore-1"}}));
  inv.Set(kCluster, "resourcePool", MgmtValue::Ref({"ResourcePool", "resgroup-8"}));
  ClusterComputeResource cluster = Cluster();
  // The cluster gets a path so that the empty paths checked below show it is not passed on to
  // datastores or to the pool, unlike to hosts.
  cluster.SetInventoryPath("/dc1/host/cluster1");

  auto [datastores, ds_err] = cluster.Datastores(kCtx);
  ASSERT_FALSE(ds_err) << ds_err.Text();
  ASSERT_EQ(datastores.size(), 2u);
  EXPECT_EQ(datastores[0].Reference().Value, "datastore-2");
  EXPECT_EQ(datastores[1].Reference().Value, "datastore-1");
  EXPECT_EQ(datastores[0].InventoryPath, "");
  EXPECT_EQ(datastores[0].DatacenterPath, "");

  auto [pool, pool_err] = cluster.ResourcePool(kCtx);
  ASSERT_FALSE(pool_err) << pool_err.Text();
  EXPECT_EQ(pool.Reference(), (types::ManagedObjectReference{"ResourcePool", "resgroup-8"}));
  EXPECT_EQ(pool.InventoryPath, "");

  // A compute resource the server reports without a pool or without datastores.
  ComputeResource bare = NewComputeResource(client_, {"ComputeResource", "domain-s9"});
  // Setting only a name gives the object an entry on the server while its pool and datastores stay
  // unset.
  inv.Set({"ComputeResource", "domain-s9"}, "name", MgmtValue::Text("standalone"));
  // A missing pool is an error that names the object, while missing datastores are an empty list
  // without an error.
  auto [none, none_err] = bare.ResourcePool(kCtx);
  ASSERT_TRUE(none_err);
  EXPECT_THAT(none_err.Text(), HasSubstr("ComputeResource:domain-s9"));
  auto [no_datastores, no_ds_err] = bare.Datastores(kCtx);
  EXPECT_FALSE(no_ds_err);
  EXPECT_TRUE(no_datastores.empty());
}

TEST_F(ComputeResourceTest, ConfigurationMustBeAClusterConfiguration) {
  auto& inv = server_.Inventory();
  inv.Set(kCluster, "configurationEx",
          MgmtValue::Raw("ClusterConfigInfoEx", "<vmSwapPlacement>hostLocal</vmSwapPlacement>"));
  // The value has the expected kind, so PartOf finds it and the field is read from the returned
  // copy.
  auto [config, err] = Cluster().Configuration(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(config.VmSwapPlacement, "hostLocal");

  // The same element is sent under another type name, so it is the kind of the configuration and
  // not its content that makes the call fail.
  inv.Set(kCluster, "configurationEx",
          MgmtValue::Raw("ComputeResourceConfigInfo",
                         "<vmSwapPlacement>vmDirectory</vmSwapPlacement>"));
  EXPECT_TRUE(Cluster().Configuration(kCtx).err) << "a configuration of another kind";
  // With the property unset the record's ConfigurationEx stays empty, which reaches the same error
  // as a wrong kind.
  inv.Set(kCluster, "configurationEx", MgmtValue::Unset());
  EXPECT_TRUE(Cluster().Configuration(kCtx).err) << "no configuration";
}

TEST_F(ComputeResourceTest, PlainOperationRequests) {
  ClusterComputeResource cluster = Cluster();
  // The specification is of a cluster kind but is passed through the base type that Reconfigure
  // takes. The request must still name ClusterConfigSpecEx and carry its own field, or the derived
  // part would have been lost.
  auto spec = std::make_shared<types::ClusterConfigSpecEx>();
  spec->VmSwapPlacement = "vmDirectory";
  auto [reconfigure, reconfigure_err] = cluster.Reconfigure(
      kCtx, types::Held<types::BaseComputeResourceConfigSpec>(std::move(spec)), false);
  ASSERT_FALSE(reconfigure_err) << reconfigure_err.Text();
  EXPECT_EQ(reconfigure.Reference().Type, "Task");
  // Wait returns an error, so false means that the task succeeded.
  EXPECT_FALSE(reconfigure.Wait(kCtx));
  const std::string reconfigure_body =
      server_.Requests("ReconfigureComputeResource_Task").back().body;
  EXPECT_THAT(reconfigure_body, HasSubstr("ClusterConfigSpecEx"));
  EXPECT_THAT(reconfigure_body, HasSubstr("<vmSwapPlacement>vmDirectory</vmSwapPlacement>"));
  EXPECT_THAT(reconfigure_body, HasSubstr("<modify>false</modify>"));

  types::HostConnectSpec connect;
  connect.HostName = "10.0.0.9";
  // A false flag and a null pool are treated differently: the flag must still appear in the
  // request, while the pool's element must be missing altogether.
  ASSERT_FALSE(cluster.AddHost(kCtx, connect, false, nullptr).err);
  std::string add = server_.Requests("AddHost_Task").back().body;
  EXPECT_THAT(add, HasSubstr("<hostName>10.0.0.9</hostName>"));
  EXPECT_THAT(add, HasSubstr("<asConnected>false</asConnected>"));
  EXPECT_THAT(add, Not(HasSubstr("resourcePool")));
  // With a pool given, only its reference is sent, as type and value.
  const ResourcePool pool = NewResourcePool(client_, {"ResourcePool", "resgroup-8"});
  ASSERT_FALSE(cluster.AddHost(kCtx, connect, true, &pool).err);
  add = server_.Requests("AddHost_Task").back().body;
  EXPECT_THAT(add, HasSubstr("<asConnected>true</asConnected>"));
  EXPECT_THAT(add, HasSubstr(R"(<resourcePool type="ResourcePool">resgroup-8</resourcePool>)"));

  // An empty list is still a valid call: the request goes out without a host element.
  ASSERT_FALSE(cluster.MoveInto(kCtx, {}).err);
  EXPECT_THAT(server_.Requests("MoveInto_Task").back().body, Not(HasSubstr("<host")));
  // host-2 is given before host-1, so the expected text holds only if the caller's order is kept
  // and the elements follow each other directly.
  ASSERT_FALSE(cluster
                   .MoveInto(kCtx, {NewHostSystem(client_, {"HostSystem", "host-2"}),
                                    NewHostSystem(client_, {"HostSystem", "host-1"})})
                   .err);
  EXPECT_THAT(server_.Requests("MoveInto_Task").back().body,
              HasSubstr(R"(<host type="HostSystem">host-2</host>)"
                        R"(<host type="HostSystem">host-1</host>)"));

  // The injected reply holds two empty recommendations, so their number alone shows that the reply
  // was decoded into the result.
  server_.Inject("PlaceVm", testing::MgmtOk("<PlaceVmResponse xmlns=\"urn:dal25\"><returnval>"
                                            "<recommendations/><recommendations/>"
                                            "</returnval></PlaceVmResponse>"));
  types::PlacementSpec placement;
  placement.PlacementType = "create";
  auto [result, place_err] = cluster.PlaceVm(kCtx, placement);
  ASSERT_FALSE(place_err) << place_err.Text();
  EXPECT_EQ(result.Recommendations.size(), 2u);
  EXPECT_THAT(server_.Requests("PlaceVm").back().body,
              HasSubstr("<placementSpec><placementType>create</placementType></placementSpec>"));

  // A fault in place of the placement must come back as the error, with the server's own text
  // still in it.
  server_.Inject("PlaceVm", testing::MgmtFault("not now", "InvalidState"));
  auto [none, fault] = cluster.PlaceVm(kCtx, placement);
  ASSERT_TRUE(fault);
  EXPECT_THAT(fault.Text(), HasSubstr("not now"));
}

}  // namespace
}  // namespace peldor::torvane::object
