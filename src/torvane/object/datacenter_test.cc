// Datacenters against the stand-in management server: their root folders and the power-on of
// several machines toward the management server and toward a single host.
#include "torvane/object/datacenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_server.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {
namespace {

using ::testing::HasSubstr;
using testing::MgmtRef;
using testing::MgmtValue;

using peldor::testing::kCtx;

const MgmtRef kDc{"Datacenter", "datacenter-2"};

// Each test gets its own server holding one datacenter with four folders and three machines that
// are powered off. The request log therefore starts empty, and the counts the tests expect cover
// that test's calls alone. The datacenter's name is left out here, so a test that calls Folders
// has to set it first.
class DatacenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& inv = server_.Inventory();
    inv.Set(kDc, "vmFolder", MgmtValue::Ref({"Folder", "group-v3"}));
    inv.Set(kDc, "hostFolder", MgmtValue::Ref({"Folder", "group-h4"}));
    inv.Set(kDc, "datastoreFolder", MgmtValue::Ref({"Folder", "group-s5"}));
    inv.Set(kDc, "networkFolder", MgmtValue::Ref({"Folder", "group-n6"}));
    for (const char* vm : {"vm-1", "vm-2", "vm-3"}) {
      inv.Set({"VirtualMachine", vm}, "summary.runtime.powerState",
              MgmtValue::Enum("VirtualMachinePowerState", "poweredOff"));
    }
  }

  // A datacenter wrapper on a client of a management server, or of a single host.
  Datacenter Dc(bool management_server = true) {
    // The service content is put in place before the client logs in, because its API type is what
    // tells a client whether it faces a management server or a single host. A later call replaces
    // the content on the same server.
    testing::MgmtServiceContent content;
    if (!management_server) content.api_type = "HostAgent";
    server_.SetServiceContent(content);
    return NewDatacenter(property::LoggedInClient(server_), {"Datacenter", "datacenter-2"});
  }
  std::string PowerStateOf(const char* vm) {
    return server_.Inventory().Get({"VirtualMachine", vm}, "summary.runtime.powerState")->inner;
  }

  // The order matters: the tests expect the requests, and the machines inside one request, to
  // follow it.
  static inline const std::vector<types::ManagedObjectReference> kMachines = {
      {"VirtualMachine", "vm-1"}, {"VirtualMachine", "vm-2"}, {"VirtualMachine", "vm-3"}};
  testing::MgmtServer server_;
};

TEST_F(DatacenterTest, FoldersTakePathsFromTheName) {
  // The second name holds a slash, which has to reach the path unchanged: "a/b" gives "/a/b/vm"
  // for the machine folder.
  for (const char* name : {"dc1", "a/b"}) {
    server_.Inventory().Set(kDc, "name", MgmtValue::Text(name));
    Datacenter dc = Dc();
    // A path unlike the name makes the source visible: folders built from it would start with
    // "/elsewhere/dc/" and fail the checks below.
    dc.SetInventoryPath("/elsewhere/dc");
    auto [folders, err] = dc.Folders(kCtx);
    ASSERT_FALSE(err) << err.Text();
    const std::string prefix = "/" + std::string(name) + "/";
    EXPECT_EQ(folders.VmFolder.InventoryPath, prefix + "vm");
    EXPECT_EQ(folders.HostFolder.InventoryPath, prefix + "host");
    EXPECT_EQ(folders.DatastoreFolder.InventoryPath, prefix + "datastore");
    EXPECT_EQ(folders.NetworkFolder.InventoryPath, prefix + "network");
    EXPECT_EQ(folders.VmFolder.Reference(), (types::ManagedObjectReference{"Folder", "group-v3"}));
    EXPECT_EQ(folders.NetworkFolder.Reference().Value, "group-n6");
    EXPECT_EQ(folders.HostFolder.Client(), dc.Client());
  }
  // The inventory holds nothing for this reference, so the lookup fails and the error has to come
  // back to the caller.
  EXPECT_TRUE(NewDatacenter(Dc().Client(), {"Datacenter", "datacenter-404"}).Folders(kCtx).err);
}

TEST_F(DatacenterTest, PowerOnTowardTheManagementServerIsOneRequest) {
  // One machine is already on, yet the request below must still list it: toward a management
  // server the wrapper does not filter the machines.
  server_.Inventory().Set({"VirtualMachine", "vm-2"}, "summary.runtime.powerState",
                          MgmtValue::Enum("VirtualMachinePowerState", "poweredOn"));
  auto [task, err] = Dc().PowerOnVM(kCtx, kMachines);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(task.has_value());
  // The task is awaited before the power state is read at the end, as the request alone does not
  // mean the machines are on.
  EXPECT_FALSE(task->Wait(kCtx));
  ASSERT_EQ(server_.Requests("PowerOnMultiVM_Task").size(), 1u);
  EXPECT_TRUE(server_.Requests("PowerOnVM_Task").empty());
  EXPECT_THAT(server_.Requests("PowerOnMultiVM_Task")[0].body,
              HasSubstr(R"(<_this type="Datacenter">datacenter-2</_this>)"
                        R"(<vm type="VirtualMachine">vm-1</vm><vm type="VirtualMachine">vm-2</vm>)"
                        R"(<vm type="VirtualMachine">vm-3</vm>)"));
  EXPECT_EQ(PowerStateOf("vm-3"), "poweredOn");
}

TEST_F(DatacenterTest, PowerOnTowardAHostGoesMachineByMachine) {
  // The second machine's power-on fails with InvalidPowerState. Three requests, the last for vm-3,
  // then show that the loop went on past that failure.
  server_.Inventory().Set({"VirtualMachine", "vm-2"}, "summary.runtime.powerState",
                          MgmtValue::Enum("VirtualMachinePowerState", "poweredOn"));
  const Datacenter dc = Dc(false);
  auto [task, err] = dc.PowerOnVM(kCtx, kMachines);
  ASSERT_FALSE(err) << "a machine already on is passed over: " << err.Text();
  EXPECT_FALSE(task.has_value());
  auto requests = server_.Requests("PowerOnVM_Task");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_THAT(requests[2].body, HasSubstr(R"(<_this type="VirtualMachine">vm-3</_this>)"));
  EXPECT_TRUE(server_.Requests("PowerOnMultiVM_Task").empty());
  EXPECT_EQ(PowerStateOf("vm-3"), "poweredOn");

  auto [none, none_err] = dc.PowerOnVM(kCtx, {});
  EXPECT_FALSE(none_err);
  // The log still holds the three requests from the first call, so an unchanged 3 means the empty
  // list sent none.
  EXPECT_EQ(server_.Requests("PowerOnVM_Task").size(), 3u) << "no machines, no requests";
}

TEST_F(DatacenterTest, PowerOnTowardAHostStopsAtOtherFailures) {
  const Datacenter dc = Dc(false);
  // The scripted fault is not InvalidPowerState, so the first machine's failure ends the call: one
  // request is logged, not three.
  server_.ScriptTasks("PowerOnVM_Task",
                      {{"error", 0, "", "", "InsufficientResourcesFault", "Not enough memory."}});
  EXPECT_EQ(dc.PowerOnVM(kCtx, kMachines).err.Text(), "Not enough memory.");
  EXPECT_EQ(server_.Requests("PowerOnVM_Task").size(), 1u);

  // A connection lost while the first power-on is awaited: whether that machine came on is
  // unknown, so the failure is returned and no other machine is powered on.
  server_.ScriptTasks("PowerOnVM_Task", testing::MgmtDefaultTaskScript());
  testing::SoapReply dropped;
  dropped.drop = true;
  // Only the wait for the task's outcome is dropped; the power-on request before it still reaches
  // the server and is counted.
  server_.Inject("WaitForUpdatesEx", dropped);
  auto [task, err] = dc.PowerOnVM(kCtx, kMachines);
  EXPECT_TRUE(err);
  EXPECT_FALSE(task.has_value());
  // One request is left from the scripted failure above and one is new, for vm-1. A third would
  // mean that the loop had gone on to vm-2.
  EXPECT_EQ(server_.Requests("PowerOnVM_Task").size(), 2u);
  EXPECT_EQ(PowerStateOf("vm-2"), "poweredOff");
  EXPECT_EQ(PowerStateOf("vm-3"), "poweredOff");
}

}  // namespace
}  // namespace peldor::torvane::object
