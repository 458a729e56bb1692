// Folders and storage pods against the stand-in management server: their children, what they
// create, and the requests of their plain operations.
#include "torvane/object/folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_replies.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/types/held.h"
#include "torvane/object/stand_in_test_fixture.h"
#include "torvane/object/wrappers.h"

namespace peldor::torvane::object {
namespace {

using ::testing::HasSubstr;
using testing::MgmtRef;
using testing::MgmtValue;
using ::testing::Not;

using peldor::testing::kCtx;

// The inventory key of the folder that Root() wraps; the two must name the same object, or the
// children set here would not be those read.
const MgmtRef kRoot{"Folder", "group-d1"};

class FolderTest : public StandInTest {
 protected:
  Folder Root() const { return NewFolder(client_, {"Folder", "group-d1"}); }
};

TEST_F(FolderTest, ChildrenOfTheirKinds) {
  // An existing folder with an empty list gives an empty result without error, unlike the unknown
  // folder at the end of this test.
  server_.Inventory().Set(kRoot, "childEntity", MgmtValue::Refs({}));
  auto [none, empty_err] = Root().Children(kCtx);
  ASSERT_FALSE(empty_err) << empty_err.Text();
  EXPECT_TRUE(none.empty());

  // The alarm has no wrapper and stands in the middle on purpose: the virtual app, third in the
  // server's list, must move up to index 1 while the order stays.
  server_.Inventory().Set(kRoot, "childEntity",
                          MgmtValue::Refs({{"Datacenter", "datacenter-2"},
                                           {"Alarm", "alarm-1"},
                                           {"VirtualApp", "resgroup-v9"},
                                           {"StoragePod", "group-p4"}}));
  auto [children, err] = Root().Children(kCtx);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(children.size(), 3u) << "a kind without wrapper is left out";
  EXPECT_TRUE(std::holds_alternative<Datacenter>(children[0]));
  EXPECT_TRUE(std::holds_alternative<VirtualApp>(children[1]));
  // StoragePod derives from Folder, but holds_alternative looks for the exact type, so a pod
  // wrapped as a plain Folder would fail here.
  EXPECT_TRUE(std::holds_alternative<StoragePod>(children[2]));
  EXPECT_EQ(ReferenceOf(children[2]).Value, "group-p4");
  EXPECT_EQ(std::get<Datacenter>(children[0]).Client(), client_);

  EXPECT_TRUE(NewFolder(client_, {"Folder", "group-404"}).Children(kCtx).err);
}

TEST_F(FolderTest, CreationsGiveWrappersOfTheirKinds) {
  auto [folder, folder_err] = Root().CreateFolder(kCtx, "apps");
  ASSERT_FALSE(folder_err) << folder_err.Text();
  EXPECT_EQ(folder.Reference().Type, "Folder");
  EXPECT_EQ(folder.InventoryPath, "");
  auto [name, name_err] = folder.ObjectName(kCtx);
  EXPECT_EQ(name, "apps");

  // The pod is made inside the new folder and not in the root, which matters for the count of the
  // root's children below.
  auto [pod, pod_err] = folder.CreateStoragePod(kCtx, "pod1");
  ASSERT_FALSE(pod_err) << pod_err.Text();
  EXPECT_EQ(pod.Reference().Type, "StoragePod");
  // A storage pod answers the folder's operations on its own reference.
  ASSERT_FALSE(pod.CreateFolder(kCtx, "inner").err);
  // The request must name the pod itself, with the type StoragePod, although the method called is
  // inherited from Folder.
  EXPECT_THAT(LastBody("CreateFolder"),
              HasSubstr("<_this type=\"StoragePod\">" + pod.Reference().Value + "</_this>"));

  auto [dc, dc_err] = Root().CreateDatacenter(kCtx, "dc9");
  ASSERT_FALSE(dc_err) << dc_err.Text();
  ASSERT_TRUE(dc.has_value());
  EXPECT_EQ(dc->Reference().Type, "Datacenter");
  types::ClusterConfigSpecEx spec;
  spec.VmSwapPlacement = "vmDirectory";
  auto [cluster, cluster_err] = Root().CreateCluster(kCtx, "c1", spec);
  ASSERT_FALSE(cluster_err) << cluster_err.Text();
  ASSERT_TRUE(cluster.has_value());
  EXPECT_EQ(cluster->Reference().Type, "ClusterComputeResource");
  // The expected text runs from the name straight into the spec, so it also checks their order and
  // that no unset field is sent before vmSwapPlacement.
  EXPECT_THAT(LastBody("CreateClusterEx"),
              HasSubstr("<name>c1</name><spec><vmSwapPlacement>vmDirectory</vmSwapPlacement>"));

  auto [children, err] = Root().Children(kCtx);
  ASSERT_FALSE(err) << err.Text();
  // The pod lies in "apps" and "inner" lies in the pod, so neither counts among the root's own
  // children.
  EXPECT_EQ(children.size(), 3u) << "the folder, the datacenter and the cluster";

  // An answer without response record created nothing and is no failure.
  for (const char* method : {"CreateDatacenter", "CreateClusterEx"}) {
    // The empty answers are injected only now, since the creations above need the server's normal
    // ones.
    server_.Inject(method, testing::MgmtOk(""));
  }
  auto [no_dc, no_dc_err] = Root().CreateDatacenter(kCtx, "dc10");
  EXPECT_FALSE(no_dc_err) << no_dc_err.Text();
  EXPECT_FALSE(no_dc.has_value());
  auto [no_cluster, no_cluster_err] = Root().CreateCluster(kCtx, "c2", {});
  EXPECT_FALSE(no_cluster_err) << no_cluster_err.Text();
  EXPECT_FALSE(no_cluster.has_value());
  // Other wrappers need the response.
  server_.Inject("CreateFolder", testing::MgmtOk(""));
  // CreateFolder returns a plain Folder with no way to say "none", so the same empty answer has to
  // be an error.
  EXPECT_TRUE(Root().CreateFolder(kCtx, "x").err);
}

TEST_F(FolderTest, TaskRequests) {
  const Folder root = Root();
  const ResourcePool pool = NewResourcePool(client_, {"ResourcePool", "resgroup-8"});
  const HostSystem host = NewHostSystem(client_, {"HostSystem", "host-2"});

  ASSERT_FALSE(root.RegisterVM(kCtx, "[ds1] a/a.qmx", "", false, nullptr, nullptr).err);
  std::string body = LastBody("RegisterVM_Task");
  // The path is followed directly by asTemplate, which shows that the empty name left no element
  // between them and that a false flag is still sent.
  EXPECT_THAT(body, HasSubstr("<path>[ds1] a/a.qmx</path><asTemplate>false</asTemplate>"));
  EXPECT_THAT(body, Not(HasSubstr("<name")));
  // The closing bracket is left off because a reference element carries a type attribute: "<pool>"
  // would never match, even if a pool were sent.
  EXPECT_THAT(body, Not(HasSubstr("<pool")));
  // Now everything is given, and the single expected text checks the order name, asTemplate, pool,
  // host.
  ASSERT_FALSE(root.RegisterVM(kCtx, "[ds1] a/a.qmx", "a", true, &pool, &host).err);
  EXPECT_THAT(LastBody("RegisterVM_Task"),
              HasSubstr("<name>a</name><asTemplate>true</asTemplate>"
                        R"(<pool type="ResourcePool">resgroup-8</pool>)"
                        R"(<host type="HostSystem">host-2</host>)"));

  types::VirtualMachineConfigSpec config;
  config.Name = "new-vm";
  ASSERT_FALSE(root.CreateVM(kCtx, config, pool, nullptr).err);
  body = LastBody("CreateVM_Task");
  EXPECT_THAT(body, HasSubstr("<name>new-vm</name>"));
  EXPECT_THAT(body, HasSubstr(R"(<pool type="ResourcePool">resgroup-8</pool>)"));
  EXPECT_THAT(body, Not(HasSubstr("<host")));

  types::HostConnectSpec connect;
  connect.HostName = "10.0.0.9";
  // The empty braces make a holder without a configuration, so compResSpec must be missing from
  // the request.
  ASSERT_FALSE(root.AddStandaloneHost(kCtx, connect, false, {}).err);
  body = LastBody("AddStandaloneHost_Task");
  EXPECT_THAT(body, HasSubstr("<hostName>10.0.0.9</hostName>"));
  EXPECT_THAT(body, HasSubstr("<addConnected>false</addConnected>"));
  EXPECT_THAT(body, Not(HasSubstr("compResSpec")));
  // No field is set in this record: what counts is that the holder holds one, and then the element
  // is sent even for a blank configuration.
  auto compute = std::make_shared<types::ClusterConfigSpecEx>();
  ASSERT_FALSE(root.AddStandaloneHost(kCtx, connect, true,
                                      types::Held<types::BaseComputeResourceConfigSpec>(compute))
                   .err);
  EXPECT_THAT(LastBody("AddStandaloneHost_Task"), HasSubstr("compResSpec"));

  types::DVSCreateSpec dvs;
  ASSERT_FALSE(root.CreateDVS(kCtx, dvs).err);
  EXPECT_THAT(LastBody("CreateDVS_Task"), HasSubstr("<spec>"));

  auto [moved, move_err] =
      root.MoveInto(kCtx, {{"VirtualMachine", "vm-1"}, {"VirtualMachine", "vm-2"}});
  ASSERT_FALSE(move_err) << move_err.Text();
  // The call's own error covers only the acceptance of the request; Wait gives the error of the
  // finished task, and none is expected.
  EXPECT_FALSE(moved.Wait(kCtx));
  // The body is looked up by method name, so requests made while waiting do not get in the way.
  // Both machines must appear in the order given.
  EXPECT_THAT(LastBody("MoveIntoFolder_Task"),
              HasSubstr(R"(<list type="VirtualMachine">vm-1</list>)"
                        R"(<list type="VirtualMachine">vm-2</list>)"));
}

}  // namespace
}  // namespace peldor::torvane::object
