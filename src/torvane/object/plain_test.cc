// The pattern of plain operations, one sample row of each form through the stand-in management
// server: the request element each row writes, the result it decodes, and what each form makes
// of a reply that holds neither a response nor a fault.
#include "torvane/object/plain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "testing/background.h"
#include "testing/mgmt_replies.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/datacenter.h"
#include "torvane/object/folder.h"
#include "torvane/object/virtual_machine.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {
namespace {

using ::testing::HasSubstr;
namespace methods = dal25::methods;

using peldor::testing::kCtx;

// What a row's operation gave: its error, and its result in words.
struct Outcome {
  base::Error err;
  std::string result;
};

struct Row {
  const char* form;
  const char* element;  // the request's element, as the server receives it
  std::string reply;    // the response element the server answers with; empty: the stand-in's own
  std::function<Outcome(const Folder&)> call;
  std::string want_request;  // a part of the request
  std::string want_result;
  // With a 200 reply holding neither a response nor a fault: the error it gives, or none.
  std::string want_empty_error;
};

TEST(PlainOperations, OneRowOfEachForm) {
  const Row rows[] = {
      {"none", "setCustomValue", "<setCustomValueResponse xmlns=\"urn:dal25\"/>",
       [](const Folder& f) {
         return Outcome{Plain<methods::SetCustomValue, AsNone>(kCtx, f, "k", "v"), "none"};
       },
       "<_this type=\"Folder\">group-v3</_this><key>k</key><value>v</value>", "none", ""},
      {"value", "QueryVirtualDiskUuid",
       "<QueryVirtualDiskUuidResponse xmlns=\"urn:dal25\"><returnval>6000C29a</returnval>"
       "</QueryVirtualDiskUuidResponse>",
       [](const Folder& f) {
         // The null needs the pointer's type: Field sees a pointer to a wrapper and turns it into
         // std::nullopt. The wanted request shows the effect, with the closing tag right after the
         // name.
         const Datacenter* none = nullptr;
         auto [uuid, err] =
             Plain<methods::QueryVirtualDiskUuid, AsValue>(kCtx, f, "[ds1] a.qdsk", none);
         return Outcome{err, uuid};
       },
       "<name>[ds1] a.qdsk</name></QueryVirtualDiskUuid>", "6000C29a",
       "QueryVirtualDiskUuid: the reply holds neither a response nor a fault"},
      {"task", "PowerOnVM_Task", "",
       [](const Folder& f) {
         // AsTask returns once the server has accepted the task, so its final state is known only
         // after the wait below.
         auto [task, err] = Plain<methods::PowerOnVM_Task, AsTask>(kCtx, f);
         // The second run ends here: without a reference in the reply there is no task to wait
         // for.
         if (err) return Outcome{err, ""};
         auto [info, wait_err] = task.WaitForResult(kCtx);
         // The information may be null, so it is tested before State is read.
         if (!info) return Outcome{wait_err, "no information"};
         return Outcome{wait_err, task.Reference().String() + " " + info->State.value};
       },
       "<_this type=\"Folder\">group-v3</_this></PowerOnVM_Task>", "Task:task-1 success",
       "PowerOnVM_Task: the reply holds neither a response nor a fault"},
      {"wrapper", "CreateFolder",
       "<CreateFolderResponse xmlns=\"urn:dal25\"><returnval type=\"Folder\">group-v9</returnval>"
       "</CreateFolderResponse>",
       [](const Folder& f) {
         auto [folder, err] = Plain<methods::CreateFolder, As<Folder>>(kCtx, f, "new");
         // Comparing the clients shows that the new wrapper works through the folder's own client
         // and not another one.
         return Outcome{err, folder.String() + (folder.Client() == f.Client() ? " same client"
                                                                              : " other client")};
       },
       "<name>new</name>", "Folder:group-v9 same client",
       "CreateFolder: the reply holds neither a response nor a fault"},
      {"wrapper of a kind known at run time", "CreateFolder",
       "<CreateFolderResponse xmlns=\"urn:dal25\"><returnval type=\"VirtualMachine\">vm-4"
       "</returnval></CreateFolderResponse>",
       [](const Folder& f) {
         // The kind comes from the type in the reply, not from the method: this reply to
         // CreateFolder names a VirtualMachine, so the variant must hold that wrapper.
         auto [ref, err] = Plain<methods::CreateFolder, As<Reference>>(kCtx, f, "new");
         return Outcome{err, std::holds_alternative<VirtualMachine>(ref)
                                 ? std::get<VirtualMachine>(ref).String()
                                 : "not a machine"};
       },
       "<name>new</name>", "VirtualMachine:vm-4",
       "CreateFolder: the reply holds neither a response nor a fault"},
      {"wrapper where no response is success", "CreateDatacenter",
       "<CreateDatacenterResponse xmlns=\"urn:dal25\"><returnval type=\"Datacenter\">"
       "datacenter-8</returnval></CreateDatacenterResponse>",
       [](const Folder& f) {
         // With Absent::kSuccess `dc` is an optional wrapper. A reply without a response leaves it
         // empty with no error, hence the test before it is dereferenced.
         auto [dc, err] =
             Plain<methods::CreateDatacenter, As<Datacenter>, methods::Absent::kSuccess>(kCtx, f,
                                                                                         "dc2");
         return Outcome{err, dc ? dc->String() : "no datacenter"};
       },
       "<name>dc2</name>", "Datacenter:datacenter-8", ""},
  };

  // A new server for each row keeps the request count below at exactly what this row sent, though
  // two rows share CreateFolder.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.form);
    testing::MgmtServer server;
    auto client = property::LoggedInClient(server);
    Folder folder(client, {"Folder", "group-v3"});
    // The path stays with this folder: Plain hands only the client and the returned reference to
    // the wrappers it makes.
    folder.SetInventoryPath("/dc1/vm");
    if (!row.reply.empty()) server.Inject(row.element, testing::MgmtOk(row.reply));

    Outcome got = row.call(folder);
    ASSERT_FALSE(got.err) << got.err.Text();
    EXPECT_EQ(got.result, row.want_result);
    // One request shows that nothing was sent twice. The count is taken before the second call,
    // which would add to it, and it guards the front() that follows.
    ASSERT_EQ(server.Requests(row.element).size(), 1u);
    EXPECT_THAT(server.Requests(row.element).front().body, HasSubstr(row.want_request));

    // The second run gets a 200 reply with nothing in it. The none form takes that as success,
    // while the value form, say, fails with an error that names QueryVirtualDiskUuid.
    server.Inject(row.element, testing::MgmtOk(""));
    Outcome empty = row.call(folder);
    // No error is compared as an empty text, which is what the rows that must succeed here carry.
    EXPECT_EQ(empty.err ? empty.err.Text() : "", row.want_empty_error);
    // string_view compares the characters; two `const char*` would be compared by address.
    if (std::string_view(row.form) == "wrapper where no response is success") {
      EXPECT_EQ(empty.result, "no datacenter");
    }
  }
}

// Follows each kind of wrapper argument into the request: a wrapper, a null and a set pointer, and
// a list, then a plain optional and a bool.
TEST(PlainOperations, WrapperArgumentsFillReferenceFields) {
  testing::MgmtServer server;
  auto client = property::LoggedInClient(server);
  VirtualMachine vm(client, {"VirtualMachine", "vm-1"});
  Folder target(client, {"Folder", "group-v4"});
  ResourcePool pool(client, {"ResourcePool", "resgroup-9"});
  const HostSystem* no_host = nullptr;
  HostSystem host(client, {"HostSystem", "host-3"});
  server.Inject("MarkAsVirtualMachine", testing::MgmtEmpty("MarkAsVirtualMachine"));

  // The extra parentheses keep the commas of the template arguments from splitting the macro's
  // argument.
  ASSERT_FALSE((Plain<methods::MarkAsVirtualMachine, AsNone>(kCtx, vm, pool, no_host)));
  // The wanted text runs from _this to the closing tag, so it also proves that the null host wrote
  // no element.
  EXPECT_THAT(server.Requests("MarkAsVirtualMachine").back().body,
              HasSubstr("<_this type=\"VirtualMachine\">vm-1</_this>"
                        "<pool type=\"ResourcePool\">resgroup-9</pool></MarkAsVirtualMachine>"));
  ASSERT_FALSE((Plain<methods::MarkAsVirtualMachine, AsNone>(kCtx, vm, pool, &host)));
  EXPECT_THAT(server.Requests("MarkAsVirtualMachine").back().body,
              HasSubstr("<host type=\"HostSystem\">host-3</host>"));

  // A list becomes one element for each wrapper in the list's order, so host-3 comes before host-4
  // in the body.
  std::vector<HostSystem> hosts = {host, HostSystem(client, {"HostSystem", "host-4"})};
  ASSERT_FALSE((Plain<methods::MoveInto_Task, AsTask>(kCtx, target, hosts).err));
  EXPECT_THAT(server.Requests("MoveInto_Task").back().body,
              HasSubstr("<host type=\"HostSystem\">host-3</host>"
                        "<host type=\"HostSystem\">host-4</host>"));

  // A yes/no argument of an optional field is sent with the caller's value, false included.
  ASSERT_FALSE(
      (Plain<methods::RevertToCurrentSnapshot_Task, AsTask>(kCtx, vm, std::nullopt, false).err));
  // Starting at the end of _this shows both halves: std::nullopt wrote nothing, and false was
  // still written.
  EXPECT_THAT(server.Requests("RevertToCurrentSnapshot_Task").back().body,
              HasSubstr("</_this><suppressPowerOn>false</suppressPowerOn>"));
}

}  // namespace
}  // namespace peldor::torvane::object
