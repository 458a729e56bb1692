// Virtual machines against the stand-in management server: the requests of their plain
// operations, the reads of their state, and device changes.
#include "torvane/object/virtual_machine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "testing/background.h"
#include "testing/mgmt_replies.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/types/held.h"
#include "torvane/object/stand_in_test_fixture.h"

namespace peldor::torvane::object {
namespace {

using ::testing::HasSubstr;
using testing::MgmtRef;
using testing::MgmtValue;
using ::testing::Not;

using peldor::testing::kCtx;

// The same machine that Vm() refers to, in the form the server's inventory takes.
const MgmtRef kVm{"VirtualMachine", "vm-1"};

// Vm() makes a new object for each call. What a test changes is therefore kept in the server's
// inventory, its canned replies and its task scripts, not in the machine object.
class VirtualMachineTest : public StandInTest {
 protected:
  void SetUp() override {
    // A name is enough for the server to know the machine. Configuration, host and pool stay
    // unset, so tests can check the missing case first and then set the property.
    server_.Inventory().Set(kVm, "name", MgmtValue::Text("vm1"));
    StandInTest::SetUp();
  }

  VirtualMachine Vm() const { return NewVirtualMachine(client_, {"VirtualMachine", "vm-1"}); }
};

// A flat disk of `capacity_kb` on controller 1000, a child disk when `with_parent`.
Device FlatDisk(std::int64_t capacity_kb, bool with_parent) {
  // The capacity and the parent decide the file operation of an added disk in the cases below: 0
  // KB without a parent gets none, while a parent or a size such as 1024 KB gets "create".
  auto backing = std::make_shared<types::VirtualDiskFlatVer2BackingInfo>();
  backing->FileName = "[ds1] vm-1/disk.qdsk";
  backing->DiskMode = "persistent";
  if (with_parent) {
    backing->Parent = std::make_shared<types::VirtualDiskFlatVer2BackingInfo>();
    backing->Parent->FileName = "[ds1] base/disk.qdsk";
  }
  auto disk = std::make_shared<types::VirtualDisk>();
  disk->Key = 2000;
  disk->ControllerKey = 1000;
  disk->CapacityInKB = capacity_kb;
  // The backing is complete by now, since the local pointer is given up here; the same holds for
  // the disk in the return.
  types::Hold(disk->Backing, std::move(backing));
  return types::Held<Device>(std::move(disk));
}

// A device without file backing, used to show that file operations are given to disks and not to
// whatever shares the list with them.
Device NetworkCard() {
  auto card = std::make_shared<types::VirtualE1000>();
  card->Key = 4000;
  return types::Held<Device>(std::move(card));
}

TEST_F(VirtualMachineTest, PlainOperationRequests) {
  // These six calls return a bare error instead of a task, and each gets a canned empty reply
  // before the rows run.
  for (const char* method : {"ShutdownGuest", "RebootGuest", "RefreshStorageInfo", "UnregisterVM",
                             "MountToolsInstaller", "UnmountToolsInstaller"}) {
    server_.Inject(method, testing::MgmtEmpty(method));
  }
  const VirtualMachine vm = Vm();
  const Folder folder = NewFolder(client_, {"Folder", "group-v3"});
  const ResourcePool pool = NewResourcePool(client_, {"ResourcePool", "resgroup-8"});
  const HostSystem host = NewHostSystem(client_, {"HostSystem", "host-2"});
  // One row per call: the method expected on the wire, the call itself, and the texts its request
  // must and must not contain. Methods that start a task are reduced to the error of the start;
  // the rows do not wait for the task.
  struct VmRow {
    const char* method;
    std::function<base::Error()> call;
    // A part that spans several elements also checks their order, as in the clone row, where
    // folder, name and spec must follow one another.
    std::vector<std::string> want;  // parts of the request
    // The default lets a row leave this list out. It is used for optional arguments that were not
    // given, such as the host of a power-on, which must be absent from the request.
    std::vector<std::string> not_want{};
  } rows[] = {
      {"PowerOffVM_Task",
       [&] { return vm.PowerOff(kCtx).err; },
       {"<_this type=\"VirtualMachine\">vm-1</_this>"}},
      {"ResetVM_Task", [&] { return vm.Reset(kCtx).err; }, {}},
      {"SuspendVM_Task", [&] { return vm.Suspend(kCtx).err; }, {}},
      {"ShutdownGuest", [&] { return vm.ShutdownGuest(kCtx); }, {}},
      {"RebootGuest", [&] { return vm.RebootGuest(kCtx); }, {}},
      {"RefreshStorageInfo", [&] { return vm.RefreshStorageInfo(kCtx); }, {}},
      {"UnregisterVM", [&] { return vm.Unregister(kCtx); }, {}},
      {"MountToolsInstaller", [&] { return vm.MountToolsInstaller(kCtx); }, {}},
      {"UnmountToolsInstaller", [&] { return vm.UnmountToolsInstaller(kCtx); }, {}},
      {"Destroy_Task", [&] { return vm.Destroy(kCtx).err; }, {}},
      {"PowerOnVM_Task", [&] { return vm.PowerOn(kCtx).err; }, {}, {"<host"}},
      {"AnswerVM",
       [&] { return vm.Answer(kCtx, "q-1", "2"); },
       {"<questionId>q-1</questionId><answerChoice>2</answerChoice>"}},
      {"CloneVM_Task",
       [&] { return vm.Clone(kCtx, folder, "copy", {}).err; },
       {R"(<folder type="Folder">group-v3</folder><name>copy</name><spec>)"}},
      {"CreateSnapshot_Task",
       [&] { return vm.CreateSnapshot(kCtx, "before", "", false, true).err; },
       {"<name>before</name><memory>false</memory><quiesce>true</quiesce>"}},
      {"RemoveAllSnapshots_Task",
       [&] { return vm.RemoveAllSnapshot(kCtx, std::nullopt).err; },
       {},
       {"consolidate"}},
      {"RemoveAllSnapshots_Task",
       [&] { return vm.RemoveAllSnapshot(kCtx, false).err; },
       {"<consolidate>false</consolidate>"}},
      {"RevertToCurrentSnapshot_Task",
       [&] { return vm.RevertToCurrentSnapshot(kCtx, false).err; },
       {"<suppressPowerOn>false</suppressPowerOn>"},
       {"<host"}},
      {"MarkAsVirtualMachine",
       [&] { return vm.MarkAsVirtualMachine(kCtx, pool, nullptr); },
       {R"(<pool type="ResourcePool">resgroup-8</pool>)"},
       {"<host"}},
      {"MigrateVM_Task",
       [&] {
         // The pool is null and the host is set, so the request must name host-2 and have no pool
         // element. The priority and the state are sent as the texts given here.
         return vm
             .Migrate(kCtx, nullptr, &host, types::VirtualMachineMovePriority("highPriority"),
                      types::VirtualMachinePowerState("poweredOff"))
             .err;
       },
       {R"(<host type="HostSystem">host-2</host><priority>highPriority</priority>)"
        "<state>poweredOff</state>"},
       {"<pool"}},
      {"UpgradeVM_Task",
       [&] { return vm.UpgradeVM(kCtx, "vmx-19").err; },
       {"<version>vmx-19</version>"}},
      {"UpgradeTools_Task",
       [&] { return vm.UpgradeTools(kCtx, "-q").err; },
       {"<installerOptions>-q</installerOptions>"}},
  };
  for (const VmRow& row : rows) {
    base::Error err = row.call();
    ASSERT_FALSE(err) << row.method << ": " << err.Text();
    // The body is read right after the call. RemoveAllSnapshots_Task has two rows, one with
    // consolidate unset and one with false, and each must see its own request.
    const std::string body = LastBody(row.method);
    // An empty body contains none of the unwanted texts, so those checks would pass without any
    // request having been found.
    ASSERT_FALSE(body.empty()) << row.method;
    // This applies to each row, so the rows with no parts of their own still check that the
    // request is addressed to vm-1.
    EXPECT_THAT(body, HasSubstr("<_this type=\"VirtualMachine\">vm-1</_this>")) << row.method;
    for (const std::string& part : row.want) EXPECT_THAT(body, HasSubstr(part)) << row.method;
    for (const std::string& part : row.not_want) {
      EXPECT_THAT(body, Not(HasSubstr(part))) << row.method;
    }
  }
}

TEST_F(VirtualMachineTest, ValuesTicketsAndLeases) {
  // The 3 comes from this canned reply and is not counted by the server, so the test shows that
  // the returned number reaches the caller.
  server_.Inject("PutUsbScanCodes",
                 testing::MgmtOk("<PutUsbScanCodesResponse xmlns=\"urn:dal25\"><returnval>3"
                                 "</returnval></PutUsbScanCodesResponse>"));
  types::UsbScanCodeSpec keys;
  keys.KeyEvents = {{4}, {5}, {6}};
  auto [taken, keys_err] = Vm().PutUsbScanCodes(kCtx, keys);
  ASSERT_FALSE(keys_err) << keys_err.Text();
  EXPECT_EQ(taken, 3);
  // Each key code is wrapped in its own keyEvents element; the first of the three stands for the
  // rest.
  EXPECT_THAT(LastBody("PutUsbScanCodes"),
              HasSubstr("<keyEvents><usbHidCode>4</usbHidCode></keyEvents>"));

  // The reply has a ticket, a file and a port; the checks below cover a text field and a number
  // field.
  server_.Inject("AcquireTicket",
                 testing::MgmtOk("<AcquireTicketResponse xmlns=\"urn:dal25\"><returnval>"
                                 "<ticket>t-1</ticket><cfgFile>[ds1] vm-1/vm-1.qmx</cfgFile>"
                                 "<port>902</port></returnval></AcquireTicketResponse>"));
  auto [ticket, ticket_err] = Vm().AcquireTicket(kCtx, "webmks");
  ASSERT_FALSE(ticket_err) << ticket_err.Text();
  EXPECT_EQ(ticket.Ticket, "t-1");
  EXPECT_EQ(ticket.Port, 902);
  EXPECT_THAT(LastBody("AcquireTicket"), HasSubstr("<ticketType>webmks</ticketType>"));

  auto [lease, lease_err] = Vm().Export(kCtx);
  ASSERT_FALSE(lease_err) << lease_err.Text();
  EXPECT_EQ(lease.Reference().Type, "HttpTrelvLease");
  // The lease must carry the machine's client, because later calls on the lease go through it.
  EXPECT_EQ(lease.Client(), client_);
  // The returned reference names an object that really exists on the server, not just a
  // well-formed value.
  EXPECT_TRUE(server_.Inventory().Has({"HttpTrelvLease", lease.Reference().Value}));

  // Injected only after the successful export above. The fault's message must show up in the error
  // text.
  server_.Inject("ExportVm", testing::MgmtFault("The machine is powered on.", "InvalidPowerState"));
  EXPECT_THAT(Vm().Export(kCtx).err.Text(), HasSubstr("The machine is powered on."));
}

TEST_F(VirtualMachineTest, StateReads) {
  auto& inv = server_.Inventory();
  // The power state is stored as a typed enum value, and the read gives back its text in the value
  // member.
  inv.Set(kVm, "summary.runtime.powerState",
          MgmtValue::Enum("VirtualMachinePowerState", "suspended"));
  inv.Set(kVm, "summary.config.template", MgmtValue::Raw("xsd:boolean", "true"));
  inv.Set(kVm, "config.uuid", MgmtValue::Text("42a1b2c3"));
  auto [state, state_err] = Vm().PowerState(kCtx);
  ASSERT_FALSE(state_err) << state_err.Text();
  EXPECT_EQ(state.value, "suspended");
  auto [is_template, template_err] = Vm().IsTemplate(kCtx);
  ASSERT_FALSE(template_err) << template_err.Text();
  EXPECT_TRUE(is_template);
  // The template flag is read through its own property path rather than by fetching the whole
  // summary.
  EXPECT_THAT(LastBody("RetrieveProperties"),
              HasSubstr("<pathSet>summary.config.template</pathSet>"));
  // UUID returns plain text with no error beside it, so a caller cannot tell a failed read from a
  // missing configuration: both give the empty text.
  EXPECT_EQ(Vm().UUID(kCtx), "42a1b2c3");

  // Only the status "guestToolsRunning" means running; no guest information means not.
  auto [unset, unset_err] = Vm().IsToolsRunning(kCtx);
  // No guest property has been set so far, and that counts as an ordinary answer, not as a
  // failure.
  ASSERT_FALSE(unset_err) << unset_err.Text();
  EXPECT_FALSE(unset);
  for (const auto& [status, want] :
       std::vector<std::pair<const char*, bool>>{{"guestToolsRunning", true},
                                                 {"guestToolsNotRunning", false},
                                                 {"guestToolsExecutingScripts", false}}) {
    // Each round overwrites the same property, and the new call must read it afresh. Even
    // "guestToolsExecutingScripts" gives false, since only the one exact status counts.
    inv.Set(kVm, "guest.toolsRunningStatus", MgmtValue::Text(status));
    auto [running, err] = Vm().IsToolsRunning(kCtx);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(running, want) << status;
  }

  // A machine the server does not know: reads fail, UUID gives the empty text.
  const VirtualMachine gone = NewVirtualMachine(client_, {"VirtualMachine", "vm-404"});
  EXPECT_TRUE(gone.PowerState(kCtx).err);
  // The same read that fails for the power state gives no sign of failure here.
  EXPECT_EQ(gone.UUID(kCtx), "");
}

TEST_F(VirtualMachineTest, ConfigurationReads) {
  auto& inv = server_.Inventory();
  // The connection state is set while the configuration is not, because the device list's error
  // names that state to explain why there is nothing to read.
  inv.Set(kVm, "summary.runtime.connectionState",
          MgmtValue::Enum("VirtualMachineConnectionState", "disconnected"));
  auto [none, device_err] = Vm().Device(kCtx);
  EXPECT_EQ(device_err.Text(),
            "VirtualMachine:vm-1 Config is not available, connectionState=disconnected");
  // Missing boot options are not an error, unlike a missing device list: the call succeeds and the
  // optional is empty.
  auto [no_options, options_err] = Vm().BootOptions(kCtx);
  ASSERT_FALSE(options_err) << options_err.Text();
  EXPECT_FALSE(no_options.has_value());
  EXPECT_EQ(Vm().UUID(kCtx), "") << "no configuration";

  // Two devices are enough to check the order of the list, the naming of a device and the search
  // for a network address, which has to pass over the controller.
  inv.Set(kVm, "config.hardware.device",
          testing::MgmtDevices(R"(<VirtualDevice xsi:type="VirtualLsiLogicController">)"
                               "<key>1000</key><busNumber>0</busNumber><sharedBus>noSharing"
                               "</sharedBus></VirtualDevice>"
                               R"(<VirtualDevice xsi:type="VirtualE1000"><key>4000</key>)"
                               "<unitNumber>7</unitNumber><macAddress>00:50:56:aa:bb:01"
                               "</macAddress></VirtualDevice>"));
  inv.Set(kVm, "config.bootOptions",
          MgmtValue::Raw("VirtualMachineBootOptions", "<bootDelay>3000</bootDelay>"));
  auto [devices, err] = Vm().Device(kCtx);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(devices.size(), 2u);
  // The card has key 4000 and unit number 7, but its name in the list is "ethernet-0". The entry
  // at index 1 is the card, so the order of the reply is kept.
  EXPECT_EQ(devices.Name(devices[1]), "ethernet-0");
  EXPECT_EQ(devices.PrimaryMacAddress(), "00:50:56:aa:bb:01");
  auto [options, boot_err] = Vm().BootOptions(kCtx);
  ASSERT_FALSE(boot_err) << boot_err.Text();
  ASSERT_TRUE(options.has_value());
  // The optional is checked for a value first, since reading through an empty one is undefined.
  EXPECT_EQ(options->BootDelay, 3000);
}

TEST_F(VirtualMachineTest, HostPoolAndConfigTarget) {
  // Without a host or a pool the calls fail with their own messages instead of returning an object
  // with an empty reference.
  auto [no_host, host_err] = Vm().HostSystem(kCtx);
  EXPECT_EQ(host_err.Text(), "VM doesn't have a HostSystem");
  auto [no_pool, pool_err] = Vm().ResourcePool(kCtx);
  EXPECT_EQ(pool_err.Text(), "VM doesn't have a resourcePool");

  // The same calls are repeated below once the references exist, so only the inventory differs
  // between failure and success.
  auto& inv = server_.Inventory();
  inv.Set(kVm, "summary.runtime.host", MgmtValue::Ref({"HostSystem", "host-7"}));
  inv.Set(kVm, "resourcePool", MgmtValue::Ref({"ResourcePool", "resgroup-8"}));
  // The configuration target is asked of this object and not of the machine, so the machine needs
  // the reference before QueryConfigTarget can work.
  inv.Set(kVm, "environmentBrowser", MgmtValue::Ref({"EnvironmentBrowser", "envbrowser-3"}));
  auto [host, err] = Vm().HostSystem(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(host.Reference(), (types::ManagedObjectReference{"HostSystem", "host-7"}));
  // The new object shares the machine's client and can be used for further calls directly.
  EXPECT_EQ(host.Client(), client_);
  auto [pool, pool_read_err] = Vm().ResourcePool(kCtx);
  ASSERT_FALSE(pool_read_err) << pool_read_err.Text();
  EXPECT_EQ(pool.Reference().Value, "resgroup-8");

  // The counts in this reply differ (16, 8 and 1), so a field read from the wrong element would
  // show.
  server_.Inject("QueryConfigTarget",
                 testing::MgmtOk("<QueryConfigTargetResponse xmlns=\"urn:dal25\"><returnval>"
                                 "<numCpus>16</numCpus><numCpuCores>8</numCpuCores>"
                                 "<numNumaNodes>1</numNumaNodes></returnval>"
                                 "</QueryConfigTargetResponse>"));
  auto [target, target_err] = Vm().QueryConfigTarget(kCtx);
  ASSERT_FALSE(target_err) << target_err.Text();
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->NumCpus, 16);
  const std::string body = LastBody("QueryConfigTarget");
  // The receiver is the browser found through the machine's property, which shows that the
  // reference was read before the query was sent.
  EXPECT_THAT(body, HasSubstr(R"(<_this type="EnvironmentBrowser">envbrowser-3</_this>)"));
  // No host is passed on, so the request must leave the element out.
  EXPECT_THAT(body, Not(HasSubstr("<host")));
}

// What each device change of a reconfiguration request says before its device: the operation
// and the file operation.
std::vector<std::string> ChangeHeads(const std::string& body) {
  // For a change that reads <deviceChange><operation>add</operation><device ...> the head is
  // <operation>add</operation>. A body without changes gives an empty list.
  std::vector<std::string> heads;
  // Each search starts one character past the last match, so the same element is not found twice
  // and the heads come out in request order.
  for (std::size_t at = body.find("<deviceChange>"); at != std::string::npos;
       at = body.find("<deviceChange>", at + 1)) {
    const std::size_t from = at + std::string_view("<deviceChange>").size();
    // The space in "<device " keeps the search from stopping at a <deviceChange> tag. If no device
    // follows, the count becomes very large and substr cuts it off at the end of the body.
    heads.push_back(body.substr(from, body.find("<device ", from) - from));
  }
  return heads;
}

TEST_F(VirtualMachineTest, DeviceChangesCarryFileOperationsOnlyForDisks) {
  const std::string add = "<operation>add</operation>";
  const std::string remove = "<operation>remove</operation>";
  // The heads are listed in the order of the devices. A disk and a card together show that the
  // card's change has only an operation, even when the disk's change beside it has a file
  // operation.
  struct DeviceCase {
    const char* name;
    std::function<base::Error(const VirtualMachine&, const VirtualDeviceList&)> change;
    VirtualDeviceList devices;
    std::vector<std::string> heads;
  } cases[] = {
      {"existing disk added",
       [](const auto& vm, const auto& d) { return vm.AddDevice(kCtx, d); },
       {FlatDisk(0, false)},
       {add}},
      {"child disk added",
       [](const auto& vm, const auto& d) { return vm.AddDevice(kCtx, d); },
       {FlatDisk(0, true)},
       {add + "<fileOperation>create</fileOperation>"}},
      {"new disk and card added",
       [](const auto& vm, const auto& d) { return vm.AddDevice(kCtx, d); },
       {FlatDisk(1024, false), NetworkCard()},
       {add + "<fileOperation>create</fileOperation>", add}},
      {"disk edited",
       [](const auto& vm, const auto& d) { return vm.EditDevice(kCtx, d); },
       {FlatDisk(1024, false)},
       {"<operation>edit</operation><fileOperation>replace</fileOperation>"}},
      {"disk and card removed with the files",
       [](const auto& vm, const auto& d) { return vm.RemoveDevice(kCtx, false, d); },
       {FlatDisk(1024, false), NetworkCard()},
       {remove + "<fileOperation>destroy</fileOperation>", remove}},
      {"disk removed, files kept",
       [](const auto& vm, const auto& d) { return vm.RemoveDevice(kCtx, true, d); },
       {FlatDisk(1024, false)},
       {remove}},
      {"no devices", [](const auto& vm, const auto& d) { return vm.AddDevice(kCtx, d); }, {}, {}},
  };
  for (const DeviceCase& c : cases) {
    // Counted anew for each case, because the requests of earlier cases stay recorded in the
    // server.
    const std::size_t before = server_.Requests("ReconfigVM_Task").size();
    base::Error err = c.change(Vm(), c.devices);
    ASSERT_FALSE(err) << c.name << ": " << err.Text();
    // Exactly one request per call, however many devices there are: two devices share one
    // reconfiguration, and an empty list still sends one.
    ASSERT_EQ(server_.Requests("ReconfigVM_Task").size(), before + 1) << c.name;
    // Comparing whole lists checks the number of changes, their order and the absence of a file
    // operation, which a search for a substring would miss.
    EXPECT_EQ(ChangeHeads(LastBody("ReconfigVM_Task")), c.heads) << c.name;
  }
}

TEST_F(VirtualMachineTest, ChangesWaitForTheirTask) {
  // The task starts well and fails only after it has been running, so a method that returned as
  // soon as the task was started would report no error.
  server_.ScriptTasks("ReconfigVM_Task", {{"running", 10},
                                          {"error", 0, "", "", "InvalidDeviceSpec",
                                           "Invalid configuration for device '0'."}});
  // The text is compared in full: the task's own message is passed on with nothing added.
  EXPECT_EQ(Vm().AddDevice(kCtx, {NetworkCard()}).Text(), "Invalid configuration for device '0'.");
  types::VirtualMachineBootOptions options;
  options.BootDelay = 5000;
  // The second reconfiguration meets the same scripted failure, so SetBootOptions is shown to wait
  // for its task as well.
  EXPECT_EQ(Vm().SetBootOptions(kCtx, options).Text(), "Invalid configuration for device '0'.");
  // The match runs from the opening to the closing spec tag, so it also shows that nothing but the
  // boot options was sent.
  EXPECT_THAT(LastBody("ReconfigVM_Task"),
              HasSubstr("<spec><bootOptions><bootDelay>5000</bootDelay></bootOptions></spec>"));

  const Datastore ds = NewDatastore(client_, {"Datastore", "datastore-1"});
  // Unit number 0 is passed on purpose: it must appear in the request and not be dropped as if it
  // were unset.
  ASSERT_FALSE(Vm().AttachDisk(kCtx, "fcd-1", ds, 1000, 0));
  EXPECT_THAT(LastBody("AttachDisk_Task"),
              HasSubstr(R"(<diskId><id>fcd-1</id></diskId><datastore type="Datastore">)"
                        "datastore-1</datastore><controllerKey>1000</controllerKey>"
                        "<unitNumber>0</unitNumber>"));
  ASSERT_FALSE(Vm().DetachDisk(kCtx, "fcd-1"));
  EXPECT_THAT(LastBody("DetachDisk_Task"), HasSubstr("<diskId><id>fcd-1</id></diskId>"));

  // A task the server refuses to start is not waited for.
  server_.Inject("DetachDisk_Task", testing::MgmtFault("no such disk", "NotFound"));
  // Earlier calls in this test have already waited, so the count is compared with its value from
  // just before the refused call.
  const std::size_t waits = server_.Requests("WaitForUpdatesEx").size();
  EXPECT_THAT(Vm().DetachDisk(kCtx, "fcd-2").Text(), HasSubstr("no such disk"));
  // An unchanged count shows that the start error was returned directly, without a wait for a task
  // that was never created.
  EXPECT_EQ(server_.Requests("WaitForUpdatesEx").size(), waits);
}

}  // namespace
}  // namespace peldor::torvane::object
