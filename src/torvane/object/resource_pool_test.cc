// Resource pools and virtual applications against the stand-in management server: the owner,
// what pools create and import, the configuration update, and the requests of their plain
// operations.
#include "torvane/object/resource_pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "testing/background.h"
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

// Names the same object as Pool() below, so a property set on it in the inventory is the one
// Pool() reads.
const MgmtRef kPool{"ResourcePool", "resgroup-8"};

class ResourcePoolTest : public StandInTest {
 protected:
  ResourcePool Pool() const { return NewResourcePool(client_, {"ResourcePool", "resgroup-8"}); }
  VirtualApp App() const { return NewVirtualApp(client_, {"VirtualApp", "resgroup-v9"}); }
};

TEST_F(ResourcePoolTest, Owner) {
  // The owner is a cluster, so the variant must hold the cluster's own kind and not the plain
  // compute resource.
  server_.Inventory().Set(kPool, "owner", MgmtValue::Ref({"ClusterComputeResource", "domain-c7"}));
  auto [owner, err] = Pool().Owner(kCtx);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(std::holds_alternative<ClusterComputeResource>(owner));
  EXPECT_EQ(ReferenceOf(owner).Value, "domain-c7");

  // An alarm has a valid reference but is not among the kinds of Reference, so Owner must return
  // an error and not a wrapper of some other kind.
  server_.Inventory().Set(kPool, "owner", MgmtValue::Ref({"Alarm", "alarm-1"}));
  EXPECT_EQ(Pool().Owner(kCtx).err.Text(), "Unknown managed entity: Alarm");
}

TEST_F(ResourcePoolTest, CreationsAndImport) {
  auto [child, err] = Pool().Create(kCtx, "child", {});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(child.Reference().Type, "ResourcePool");
  EXPECT_EQ(child.ObjectName(kCtx).value, "child");
  // The empty specification is still written, because the field is not optional: its element
  // follows the name directly.
  EXPECT_THAT(LastBody("CreateResourcePool"), HasSubstr("<name>child</name><spec><cpuAllocation>"));

  const Folder folder = NewFolder(client_, {"Folder", "group-v3"});
  auto [app, app_err] = Pool().CreateVApp(kCtx, "app", {}, {}, &folder);
  ASSERT_FALSE(app_err) << app_err.Text();
  EXPECT_EQ(app.Reference().Type, "VirtualApp");
  EXPECT_THAT(LastBody("CreateVApp"), HasSubstr(R"(<vmFolder type="Folder">group-v3</vmFolder>)"));
  // The same call with a null folder must leave the element out altogether, not send an empty one.
  ASSERT_FALSE(Pool().CreateVApp(kCtx, "app2", {}, {}, nullptr).err);
  EXPECT_THAT(LastBody("CreateVApp"), Not(HasSubstr("vmFolder")));

  auto import = std::make_shared<types::VirtualMachineImportSpec>();
  // The parameter is the base record. Held passes the virtual machine's specification through it.
  auto [lease, lease_err] =
      Pool().ImportVApp(kCtx, types::Held<types::BaseImportSpec>(import), &folder, nullptr);
  ASSERT_FALSE(lease_err) << lease_err.Text();
  EXPECT_EQ(lease.Reference().Type, "HttpTrelvLease");
  EXPECT_EQ(lease.Client(), client_);
  const std::string body = LastBody("ImportVApp");
  EXPECT_THAT(body, HasSubstr(R"(<folder type="Folder">group-v3</folder>)"));
  // The tag is left open because a reference element carries a type attribute: "<host>" would
  // never match, even if a host were sent.
  EXPECT_THAT(body, Not(HasSubstr("<host")));
}

// Goes through the three cases of the configuration: without an entity, with one, and not given at
// all.
TEST_F(ResourcePoolTest, UpdateConfigNamesThePoolOnACopy) {
  types::ResourceConfigSpec spec;
  spec.CpuAllocation.Limit = 1000;
  // The empty name and the missing entity are tested together: the first must vanish from the
  // request, the second must be filled in with resgroup-8.
  ASSERT_FALSE(Pool().UpdateConfig(kCtx, "", spec));
  EXPECT_FALSE(spec.Entity.has_value()) << "the caller's record is not changed";
  std::string body = LastBody("UpdateConfig");
  EXPECT_THAT(body, Not(HasSubstr("<name")));
  EXPECT_THAT(body, HasSubstr(R"(<config><entity type="ResourcePool">resgroup-8</entity>)"));

  // The request still goes to resgroup-8, but an entity the caller chose must not be overwritten
  // by it.
  spec.Entity = types::ManagedObjectReference{"ResourcePool", "resgroup-1"};
  ASSERT_FALSE(Pool().UpdateConfig(kCtx, "renamed", spec));
  body = LastBody("UpdateConfig");
  EXPECT_THAT(body, HasSubstr("<name>renamed</name>"));
  EXPECT_THAT(body, HasSubstr(R"(<entity type="ResourcePool">resgroup-1</entity>)"));

  // Without a configuration there is no record to put the entity in, so the whole element must be
  // missing.
  ASSERT_FALSE(Pool().UpdateConfig(kCtx, "renamed", std::nullopt));
  EXPECT_THAT(LastBody("UpdateConfig"), Not(HasSubstr("<config")));
}

TEST_F(ResourcePoolTest, VirtualAppRequests) {
  const VirtualApp app = App();
  const HostSystem host = NewHostSystem(client_, {"HostSystem", "host-2"});
  // Each call returns just its error, so operations that give a Task and those that give only an
  // error fit one table. The lambdas refer to `app` and `host`, which outlive the loop.
  struct AppRow {
    const char* method;
    std::function<base::Error()> call;
    std::string want;
  } rows[] = {
      {"PowerOnVApp_Task", [&] { return app.PowerOn(kCtx).err; }, "</_this></PowerOnVApp_Task>"},
      {"PowerOffVApp_Task", [&] { return app.PowerOff(kCtx, false).err; }, "<force>false</force>"},
      {"SuspendVApp_Task", [&] { return app.Suspend(kCtx).err; }, "</_this></SuspendVApp_Task>"},
      {"CloneVApp_Task",
       [&] {
         // The target is a bare reference and not a wrapper, so it goes into the request as it is.
         return app.Clone(kCtx, "copy", {"ResourcePool", "resgroup-8"}, {}).err;
       },
       R"(<name>copy</name><target type="ResourcePool">resgroup-8</target><spec>)"},
      {"CreateChildVM_Task", [&] { return app.CreateChildVM(kCtx, {}, &host).err; },
       R"(<host type="HostSystem">host-2</host>)"},
      {"UpdateVAppConfig", [&] { return app.UpdateConfig(kCtx, types::VAppConfigSpec{}); },
       "<spec>"},
      // A virtual application answers the pool's operations on its own reference.
      {"DestroyChildren", [&] { return app.DestroyChildren(kCtx); }, "</_this></DestroyChildren>"},
      {"Destroy_Task", [&] { return app.Destroy(kCtx).err; }, "</_this></Destroy_Task>"},
  };
  for (const AppRow& row : rows) {
    base::Error err = row.call();
    ASSERT_FALSE(err) << row.method << ": " << err.Text();
    const std::string body = LastBody(row.method);
    // Every row must be sent on the application's own reference and type, including
    // DestroyChildren and Destroy_Task, which it inherits.
    EXPECT_THAT(body, HasSubstr(R"(<_this type="VirtualApp">resgroup-v9</_this>)")) << row.method;
    EXPECT_THAT(body, HasSubstr(row.want)) << row.method;
  }
  // The UpdateConfig row above must have gone out as UpdateVAppConfig. A request under the pool's
  // method name would mean that the inherited operation was called.
  EXPECT_TRUE(server_.Requests("UpdateConfig").empty());
}

}  // namespace
}  // namespace peldor::torvane::object
