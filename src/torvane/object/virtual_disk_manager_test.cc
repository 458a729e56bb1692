// The virtual-disk manager against the stand-in management server: the plain operations'
// requests, and the two calls sent in "urn:internaldal25" with answers in either namespace.
#include "torvane/object/virtual_disk_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/background.h"
#include "testing/mgmt_replies.h"
#include "testing/mgmt_server.h"
#include "testing/temp_dir.h"
#include "torvane/dal25/types/held.h"
#include "torvane/object/datacenter.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {
namespace {

using peldor::testing::kCtx;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test gets its own fixture, and so its own directory, server and login; files and uuids left
// by one test are not seen by another. The members are destroyed in reverse order, so the manager
// and client go before the server and the directory they use.
class VirtualDiskManagerTest : public ::testing::Test {
 protected:
  // The "ds1" directory is made before the server is told to serve its parent, and it is what the
  // "[ds1]" prefix in the disk paths refers to. The client has to be logged in before the manager
  // is built on it.
  void SetUp() override {
    RegisterTypes();
    std::filesystem::create_directories(std::filesystem::path(dir_.path()) / "ds1");
    server_.ServeDatastores(dir_.path());
    client_ = property::LoggedInClient(server_);
    m_ = NewVirtualDiskManager(client_);
  }

  // Puts a descriptor where the server will look for it: "a.qdsk" becomes the file behind "[ds1]
  // a.qdsk". The stream is a temporary, so it is flushed and closed when the statement ends,
  // before any request can read the file.
  void Write(const std::string& name, const std::string& data) {
    std::ofstream(std::filesystem::path(dir_.path()) / "ds1" / name, std::ios::binary) << data;
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::path(dir_.path()) / "ds1" / name);
  }
  // The body of the latest request for `method`, or "" when there was none, which spares back() on
  // an empty vector. A HasSubstr check then fails, but a check for absent text would pass, so rows
  // that list absent text also list wanted text.
  std::string LastRequest(std::string_view method) const {
    auto requests = server_.Requests(method);
    return requests.empty() ? "" : requests.back().body;
  }

  testing::TempDir dir_;
  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
  VirtualDiskManager m_;
  // It has no client because the tests only pass it as an argument: just its type and value reach
  // a request.
  Datacenter dc_{nullptr, {"Datacenter", "datacenter-2"}};
};

TEST_F(VirtualDiskManagerTest, TheManagerIsTheOneTheServiceNames) {
  EXPECT_EQ(m_.Reference().String(), "VirtualDiskManager:VirtualDiskManager");
}

TEST_F(VirtualDiskManagerTest, PlainOperationsSendTheirArguments) {
  Write("a.qdsk", "createType=\"thin\"\n");
  // One row: the call to make, the method name its request is looked up by, and the pieces of the
  // body that must and must not appear.
  struct DiskCall {
    const char* method;
    std::function<base::Result<Task>()> call;
    std::vector<std::string> want;
    std::vector<std::string> absent;
  };
  // Held through the base type but filled in as the file-backed one. The rows check that the
  // request still names the derived type and carries its own field, capacityKb 1024.
  auto spec = std::make_shared<types::FileBackedVirtualDiskSpec>();
  spec->DiskType = "thin";
  spec->AdapterType = "lsiLogic";
  spec->CapacityKb = 1024;
  const types::BaseVirtualDiskSpec held = types::Held<types::BaseVirtualDiskSpec>(spec);
  // The order matters, since the rows act on the same files: b.qdsk must be copied from a.qdsk
  // before it can be moved to d.qdsk, and a.qdsk is deleted last because the inflate and shrink
  // rows name it. The two shrink rows differ only in `copy`: nullopt must leave the element out,
  // while false must be sent as false.
  const DiskCall calls[] = {
      {"CopyVirtualDisk_Task",
       [&] {
         // A null source datacenter and an empty spec must drop their elements altogether, while a
         // false `force` is still written out.
         return m_.CopyVirtualDisk(kCtx, "[ds1] a.qdsk", nullptr, "[ds1] b.qdsk", &dc_, {}, false);
       },
       {"<sourceName>[ds1] a.qdsk</sourceName><destName>[ds1] b.qdsk</destName>"
        "<destDatacenter type=\"Datacenter\">datacenter-2</destDatacenter><force>false</force>"},
       {"destSpec", "sourceDatacenter"}},
      {"CopyVirtualDisk_Task",
       [&] {
         // The reverse of the row above: the source datacenter and the spec are given, the
         // destination datacenter is not.
         return m_.CopyVirtualDisk(kCtx, "[ds1] a.qdsk", &dc_, "[ds1] c.qdsk", nullptr, held, true);
       },
       {"<sourceDatacenter type=\"Datacenter\">datacenter-2</sourceDatacenter>",
        "FileBackedVirtualDiskSpec", "<diskType>thin</diskType>", "<force>true</force>"},
       {}},
      {"CreateVirtualDisk_Task",
       [&] { return m_.CreateVirtualDisk(kCtx, "[ds1] new.qdsk", &dc_, held); },
       {"<name>[ds1] new.qdsk</name><datacenter type=\"Datacenter\">datacenter-2</datacenter>"
        "<spec ",
        "type=\"FileBackedVirtualDiskSpec\"><diskType>thin</diskType>",
        "<capacityKb>1024</capacityKb>"},
       {}},
      {"MoveVirtualDisk_Task",
       [&] {
         // The wanted text runs from `force` straight into the closing tag, so anything sent after
         // it would fail the row.
         return m_.MoveVirtualDisk(kCtx, "[ds1] b.qdsk", nullptr, "[ds1] d.qdsk", nullptr, false);
       },
       {"<destName>[ds1] d.qdsk</destName><force>false</force></MoveVirtualDisk_Task>"},
       {"profile"}},
      {"InflateVirtualDisk_Task",
       [&] { return m_.InflateVirtualDisk(kCtx, "[ds1] a.qdsk", &dc_); },
       {"<name>[ds1] a.qdsk</name><datacenter type=\"Datacenter\">datacenter-2</datacenter>"},
       {}},
      {"ShrinkVirtualDisk_Task",
       [&] { return m_.ShrinkVirtualDisk(kCtx, "[ds1] a.qdsk", nullptr, std::nullopt); },
       {"<name>[ds1] a.qdsk</name></ShrinkVirtualDisk_Task>"},
       {"<copy>"}},
      {"ShrinkVirtualDisk_Task",
       [&] { return m_.ShrinkVirtualDisk(kCtx, "[ds1] a.qdsk", nullptr, false); },
       {"<copy>false</copy>"},
       {}},
      {"DeleteVirtualDisk_Task",
       [&] { return m_.DeleteVirtualDisk(kCtx, "[ds1] a.qdsk", nullptr); },
       {"<_this type=\"VirtualDiskManager\">VirtualDiskManager</_this><name>[ds1] a.qdsk</name>"
        "</DeleteVirtualDisk_Task>"},
       {}},
  };
  // Waiting for each task before the next row starts lets later rows count on the files that
  // earlier ones made.
  for (const DiskCall& row : calls) {
    SCOPED_TRACE(row.method);
    auto [task, err] = row.call();
    ASSERT_FALSE(err) << err.Text();
    EXPECT_FALSE(task.Wait(kCtx));
    // The copy and shrink methods occur in two rows each; taking the latest request gives each row
    // its own.
    const std::string body = LastRequest(row.method);
    for (const std::string& want : row.want) EXPECT_THAT(body, HasSubstr(want));
    for (const std::string& absent : row.absent) EXPECT_THAT(body, Not(HasSubstr(absent)));
  }
  // The stand-in acted on its directory: a copied to b, b moved to d, a deleted at last.
  EXPECT_FALSE(Exists("a.qdsk"));
  EXPECT_TRUE(Exists("d.qdsk"));
  EXPECT_TRUE(Exists("new.qdsk"));
}

// Runs from unset to set to read back. A disk without a uuid gives an empty string and no error,
// so callers have to test the text as well as the error.
TEST_F(VirtualDiskManagerTest, UuidsAreReadAndSet) {
  auto [none, none_err] = m_.QueryVirtualDiskUuid(kCtx, "[ds1] a.qdsk", nullptr);
  ASSERT_FALSE(none_err) << none_err.Text();
  EXPECT_EQ(none, "");
  EXPECT_THAT(LastRequest("QueryVirtualDiskUuid"), HasSubstr("<name>[ds1] a.qdsk</name>"));

  // The uuid is set with a datacenter and read back without one, and both calls must reach the
  // same disk.
  ASSERT_FALSE(m_.SetVirtualDiskUuid(kCtx, "[ds1] a.qdsk", &dc_, "60 00 C2 9a"));
  EXPECT_THAT(LastRequest("SetVirtualDiskUuid"),
              HasSubstr("<datacenter type=\"Datacenter\">datacenter-2</datacenter>"
                        "<uuid>60 00 C2 9a</uuid>"));
  auto [uuid, err] = m_.QueryVirtualDiskUuid(kCtx, "[ds1] a.qdsk", nullptr);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(uuid, "60 00 C2 9a");
}

// The child's parentFileNameHint is the link the server follows to base.qdsk when parents are
// asked for. Both passes send the request in the internal namespace; only the namespace of the
// answer changes.
TEST_F(VirtualDiskManagerTest, QueryVirtualDiskInfoReadsTheDisksInEitherNamespace) {
  Write("base.qdsk", "createType=\"thin\"\n");
  Write("child.qdsk", "createType=\"seSparse\"\nparentFileNameHint=\"[ds1] base.qdsk\"\n");
  for (const char* ns : {"urn:dal25", "urn:internaldal25"}) {
    SCOPED_TRACE(ns);
    server_.AnswerInternalIn(ns);

    // Without parents the list holds the child alone, though its Parent field still names
    // base.qdsk.
    auto [one, err] = m_.QueryVirtualDiskInfo(kCtx, "[ds1] child.qdsk", nullptr, false);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Name, "[ds1] child.qdsk");
    EXPECT_EQ(one[0].DiskType, "seSparse");
    EXPECT_EQ(one[0].Parent, "[ds1] base.qdsk");
    auto sent = server_.Requests("QueryVirtualDiskInfo_Task").back();
    EXPECT_EQ(sent.operation_ns, "urn:internaldal25");
    EXPECT_THAT(sent.body, HasSubstr("<_this type=\"VirtualDiskManager\">VirtualDiskManager"
                                     "</_this><name>[ds1] child.qdsk</name>"
                                     "<includeParents>false</includeParents>"));
    EXPECT_THAT(sent.body, Not(HasSubstr("datacenter")));

    // With parents the list starts at the disk asked for and goes on to its parent: child at 0,
    // base at 1. The empty Parent of base marks the end of the chain.
    auto [chain, chain_err] = m_.QueryVirtualDiskInfo(kCtx, "[ds1] child.qdsk", &dc_, true);
    ASSERT_FALSE(chain_err) << chain_err.Text();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[1].Name, "[ds1] base.qdsk");
    EXPECT_EQ(chain[1].DiskType, "thin");
    EXPECT_EQ(chain[1].Parent, "");
    EXPECT_THAT(server_.Requests("QueryVirtualDiskInfo_Task").back().body,
                HasSubstr("<datacenter type=\"Datacenter\">datacenter-2</datacenter>"
                          "<includeParents>true</includeParents>"));
  }
}

TEST_F(VirtualDiskManagerTest, QueryVirtualDiskInfoFailures) {
  // A disk the server does not have: the task's own failure.
  auto [missing, missing_err] = m_.QueryVirtualDiskInfo(kCtx, "[ds1] gone.qdsk", nullptr, false);
  // A failed query gives an empty list beside its error, so an empty list alone does not tell what
  // happened.
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(missing_err.Text(), "File [ds1] gone.qdsk was not found");

  // A finished task whose result is no list of disks, or that has none.
  server_.ScriptTasks("QueryVirtualDiskInfo_Task",
                      {{"success", 100, "ArrayOfString", "<string>x</string>"}});
  auto [other, other_err] = m_.QueryVirtualDiskInfo(kCtx, "[ds1] a.qdsk", nullptr, false);
  EXPECT_TRUE(other.empty());
  EXPECT_THAT(other_err.Text(), HasSubstr("not a list of disks"));
  server_.ScriptTasks("QueryVirtualDiskInfo_Task", {{"success", 100}});
  EXPECT_THAT(m_.QueryVirtualDiskInfo(kCtx, "[ds1] a.qdsk", nullptr, false).err.Text(),
              HasSubstr("gave no result"));

  // An answer with neither the response nor a fault, in any namespace.
  server_.Inject("QueryVirtualDiskInfo_Task",
                 testing::MgmtOk("<QueryVirtualDiskInfo_TaskResponse xmlns=\"urn:other\">"
                                 "<returnval type=\"Task\">task-9</returnval>"
                                 "</QueryVirtualDiskInfo_TaskResponse>"));
  // The response element has the right name but sits in "urn:other", which is neither of the two
  // namespaces accepted, so its task reference must not be picked up.
  EXPECT_EQ(m_.QueryVirtualDiskInfo(kCtx, "[ds1] a.qdsk", nullptr, false).err.Text(),
            "QueryVirtualDiskInfo_Task: the reply holds neither a response nor a fault");

  // A fault is the server's error.
  server_.Inject(
      "QueryVirtualDiskInfo_Task",
      testing::MgmtFault("A specified parameter was not correct: name", "InvalidArgument"));
  EXPECT_EQ(m_.QueryVirtualDiskInfo(kCtx, "[ds1] a.qdsk", nullptr, false).err.Text(),
            "ServerFaultCode: A specified parameter was not correct: name");
}

TEST_F(VirtualDiskManagerTest, CreateChildDiskReturnsTheTaskInEitherNamespace) {
  Write("base.qdsk", "createType=\"thin\"\n");
  for (const char* ns : {"urn:dal25", "urn:internaldal25"}) {
    SCOPED_TRACE(ns);
    server_.AnswerInternalIn(ns);
    // Index 4 is the first letter after "urn:", 'd' for "urn:dal25" and 'i' for
    // "urn:internaldal25", giving child-1.qdsk and child-2.qdsk. Both passes share one directory,
    // so the second needs a name of its own.
    const std::string child = std::string("child-") + (ns[4] == 'd' ? "1" : "2") + ".qdsk";
    // The call takes the parent first, but the request carries the child first. The null child
    // datacenter leaves no element between childName and parentName.
    auto [task, err] =
        m_.CreateChildDisk(kCtx, "[ds1] base.qdsk", &dc_, "[ds1] " + child, nullptr, true);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(task.Reference().Type, "Task");
    auto sent = server_.Requests("CreateChildDisk_Task").back();
    EXPECT_EQ(sent.operation_ns, "urn:internaldal25");
    EXPECT_THAT(sent.body,
                HasSubstr("</_this><childName>[ds1] " + child +
                          "</childName><parentName>[ds1] base.qdsk</parentName>"
                          "<parentDatacenter type=\"Datacenter\">datacenter-2</parentDatacenter>"
                          "<isLinkedClone>true</isLinkedClone>"));
    // The child can be queried only once its task has finished; accepting the request is not
    // enough.
    ASSERT_FALSE(task.Wait(kCtx));
    auto [info, info_err] = m_.QueryVirtualDiskInfo(kCtx, "[ds1] " + child, nullptr, true);
    ASSERT_FALSE(info_err) << info_err.Text();
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].Parent, "[ds1] base.qdsk");
  }

  // A successful reply with an empty body must become an error, not a Task with an empty
  // reference.
  server_.Inject("CreateChildDisk_Task", testing::MgmtOk(""));
  EXPECT_EQ(m_.CreateChildDisk(kCtx, "[ds1] base.qdsk", nullptr, "[ds1] c.qdsk", nullptr, false)
                .err.Text(),
            "CreateChildDisk_Task: the reply holds neither a response nor a fault");
}

}  // namespace
}  // namespace peldor::torvane::object
