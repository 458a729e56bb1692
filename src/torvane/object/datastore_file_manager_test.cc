// The datastore file manager against the stand-in management server and its file address over a
// test directory: which manager each name goes to, making a disk deletable, progress and a
// service without managers.
#include "torvane/object/datastore_file_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/stdlog/stdlog.h"
#include "testing/background.h"
#include "testing/collecting_sink.h"
#include "testing/file_server.h"
#include "testing/mgmt_replies.h"
#include "testing/mgmt_server.h"
#include "testing/temp_dir.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {
namespace {

using peldor::testing::kCtx;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// A sink that notes whether a wait asked for its queue.
class WatchedSink final : public dal25::progress::Sinker {
 public:
  // A wait that uses the sink has to ask for its queue here, so `asked` staying false shows that
  // the sink was left alone. The reports themselves go to the inner sink.
  dal25::progress::ReportQueue Sink() override {
    asked = true;
    return inner.Sink();
  }
  std::atomic<bool> asked{false};
  testing::CollectingSink inner;
};

// Both servers work on one directory, whose subdirectories ds1 and ds2 are the datastores. A test
// can therefore put a file on disk, run an operation, and check the requests sent as well as what
// became of the file. Each test calls Connect itself before using m_, which leaves room to change
// the service content first.
class DatastoreFileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTypes();
    fs::create_directories(Dir("ds1"));
    fs::create_directories(Dir("ds2"));
    // Descriptor transfers arrive at the management server's address but are handled and recorded
    // by files_, so they are counted apart from the management calls.
    server_.Pass("/folder/", files_.Handler());
    server_.ServeDatastores(dir_.path());
  }

  void Connect() {
    client_ = property::LoggedInClient(server_);
    Datastore ds = NewDatastore(client_, {"Datastore", "datastore-1"});
    // The last element of this path is the name that names without brackets are put on. It and
    // DatacenterPath come back as dsName and dcPath in the file address that the logging test
    // checks.
    ds.SetInventoryPath("/dc1/datastore/ds1");
    ds.DatacenterPath = "dc1";
    dc_ = Datacenter(client_, {"Datacenter", "datacenter-2"});
    m_ = ds.NewFileManager(&dc_, false);
  }

  fs::path Dir(const std::string& datastore) const { return fs::path(dir_.path()) / datastore; }
  // Binary mode keeps "\r\n" and "\n" as written on every platform. The temporary stream is closed
  // at the end of the statement, so the data is on disk before the next step; an existing file is
  // replaced.
  void Write(const std::string& datastore, const std::string& name, const std::string& data) {
    std::ofstream(Dir(datastore) / name, std::ios::binary) << data;
  }
  // A missing file reads as an empty string, so a comparison with non-empty text also shows that
  // the file exists.
  std::string Read(const std::string& datastore, const std::string& name) const {
    std::ifstream in(Dir(datastore) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The list covers the whole test so far, in order; it is not reset between operations, and
  // expected lists have to include the earlier requests.
  std::vector<std::string> FileMethods() const {
    std::vector<std::string> methods;
    for (const testing::FileRequest& r : files_.Requests()) methods.push_back(r.method);
    return methods;
  }

  testing::TempDir dir_;
  // Built from dir_, so it must be declared after it. Members are destroyed in reverse order,
  // which ends server_ before the file server whose handler it was given, and both before the
  // directory object.
  testing::FileServer files_{dir_.path()};
  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
  Datacenter dc_;
  DatastoreFileManager m_;
};

TEST_F(DatastoreFileManagerTest, IsMadeFromTheDatastoreAndTheServiceManagers) {
  Connect();
  EXPECT_EQ(m_.FileManager.Reference().String(), "FileManager:FileManager");
  EXPECT_EQ(m_.VirtualDiskManager.Reference().String(), "VirtualDiskManager:VirtualDiskManager");
  EXPECT_EQ(m_.Datastore.Name(), "ds1");
  ASSERT_TRUE(m_.Datacenter && m_.DatacenterTarget);
  EXPECT_EQ(m_.DatacenterTarget->Reference().Value, "datacenter-2");
  EXPECT_FALSE(m_.Force);

  EXPECT_EQ(m_.Path("vm/a.txt").String(), "[ds1] vm/a.txt");
  EXPECT_EQ(m_.Path("[ds2] b.txt").String(), "[ds2] b.txt");

  // A null datacenter leaves both sides empty instead of holding a default-made Datacenter.
  const DatastoreFileManager without_dc = m_.Datastore.NewFileManager(nullptr, true);
  EXPECT_FALSE(without_dc.Datacenter || without_dc.DatacenterTarget);
  EXPECT_TRUE(without_dc.Force);
}

TEST_F(DatastoreFileManagerTest, DeleteSendsDisksToTheDiskManager) {
  Connect();
  Write("ds1", "x.qdsk", "createType=\"thin\"\n");
  Write("ds1", "x.txt", "text\n");

  // An error converts to true when set, so ASSERT_FALSE means that the operation succeeded.
  ASSERT_FALSE(m_.Delete(kCtx, "x.qdsk"));
  ASSERT_EQ(server_.Requests("DeleteVirtualDisk_Task").size(), 1u);
  EXPECT_THAT(server_.Requests("DeleteVirtualDisk_Task")[0].body,
              HasSubstr("<name>[ds1] x.qdsk</name>"
                        "<datacenter type=\"Datacenter\">datacenter-2</datacenter>"));
  EXPECT_TRUE(server_.Requests("DeleteDatastoreFile_Task").empty());

  ASSERT_FALSE(m_.Delete(kCtx, "x.txt"));
  ASSERT_EQ(server_.Requests("DeleteDatastoreFile_Task").size(), 1u);
  EXPECT_THAT(server_.Requests("DeleteDatastoreFile_Task")[0].body,
              HasSubstr("<name>[ds1] x.txt</name>"));
  // Delete waits for its task, so the files are already gone when it returns and no polling is
  // needed here.
  EXPECT_FALSE(fs::exists(Dir("ds1") / "x.qdsk"));
  EXPECT_FALSE(fs::exists(Dir("ds1") / "x.txt"));
  // Without Force the descriptor is never read.
  EXPECT_TRUE(files_.Requests().empty());

  // The task's failure is the operation's.
  EXPECT_EQ(m_.Delete(kCtx, "x.txt").Text(), "File [ds1] x.txt was not found");
}

TEST_F(DatastoreFileManagerTest, ForceTakesTheDeletableLineOutOfTheDescriptor) {
  Connect();
  m_.Force = true;

  // Without the line, the descriptor is read and left alone.
  const std::string plain = "# Disk DescriptorFile\ncreateType=\"thin\"\n";
  Write("ds1", "plain.qdsk", plain);
  // The fault stays in force until ClearInjections, so each disk delete up to there fails at its
  // start. The disk stays on disk, and its descriptor can be examined after the attempt to edit
  // it.
  server_.Inject("DeleteVirtualDisk_Task", testing::MgmtFault("held", "InvalidState"));
  EXPECT_EQ(m_.DeleteVirtualDisk(kCtx, "plain.qdsk").Text(), "ServerFaultCode: held");
  // A GET with no PUT after it: a descriptor without the line is not written back.
  EXPECT_EQ(FileMethods(), std::vector<std::string>{"GET"});
  EXPECT_EQ(Read("ds1", "plain.qdsk"), plain);

  // With it, the whole descriptor comes back without that line, however long.
  std::string rest;
  while (rest.size() < 3000) rest += "ddb.comment = \"line " + std::to_string(rest.size()) + "\"\n";
  // The first two lines end in "\r\n" and the rest in "\n", to show what the edit does to line
  // ends as well.
  Write("ds1", "big.qdsk", "# Disk DescriptorFile\r\nddb.deletable = \"false\"\r\n" + rest);
  EXPECT_EQ(m_.DeleteVirtualDisk(kCtx, "big.qdsk").Text(), "ServerFaultCode: held");
  // The first GET belongs to plain.qdsk; the second GET and the PUT are the edit of big.qdsk.
  EXPECT_EQ(FileMethods(), (std::vector<std::string>{"GET", "GET", "PUT"}));
  // Besides losing the deletable line, the first line comes back ending in "\n" instead of "\r\n".
  // The lines of `rest` keep their order and text.
  EXPECT_EQ(files_.Requests().back().body, "# Disk DescriptorFile\n" + rest);
  EXPECT_EQ(Read("ds1", "big.qdsk"), "# Disk DescriptorFile\n" + rest);

  // A descriptor over the bound is left whole.
  m_.MaxDescriptorBytes = 1000;
  // With `rest` at least 3000 bytes long, this is well over the bound of 1000, and it does hold
  // the line that would otherwise be taken out.
  const std::string over = "ddb.deletable = \"false\"\n" + rest;
  Write("ds1", "over.qdsk", over);
  EXPECT_EQ(m_.DeleteVirtualDisk(kCtx, "over.qdsk").Text(), "ServerFaultCode: held");
  // The last request is still a GET, so no upload followed the read.
  EXPECT_EQ(FileMethods().back(), "GET");
  EXPECT_EQ(Read("ds1", "over.qdsk"), over);

  // A disk on another datastore is not edited through this one.
  Write("ds1", "other.qdsk", over);
  // Both datastores hold a disk of this name, so an edit that went by the name alone would find a
  // file on ds1 to work on.
  Write("ds2", "other.qdsk", over);
  // The request count is compared too, because MaxDescriptorBytes is still 1000: the content would
  // stay the same even if the descriptor had been fetched.
  const std::size_t before = files_.Requests().size();
  EXPECT_EQ(m_.DeleteVirtualDisk(kCtx, "[ds2] other.qdsk").Text(), "ServerFaultCode: held");
  EXPECT_EQ(files_.Requests().size(), before);
  EXPECT_EQ(Read("ds1", "other.qdsk"), over);

  // Once the delete goes through, the disk is gone.
  server_.ClearInjections();
  // Force is still set and big.qdsk is over the bound of 1000, so this also shows that a
  // descriptor left unedited does not hold up the delete.
  ASSERT_FALSE(m_.DeleteVirtualDisk(kCtx, "big.qdsk"));
  EXPECT_FALSE(fs::exists(Dir("ds1") / "big.qdsk"));
}

TEST_F(DatastoreFileManagerTest, AFailedDeleteLogsTheAttemptToMakeTheDiskDeletable) {
  std::mutex mu;
  std::vector<std::string> lines;
  // The output refers to mu and lines, which are locals of this test, so the previous output has
  // to be put back before they go out of scope.
  const base::stdlog::Output previous = base::stdlog::SetOutput({[&](std::string_view line) {
    std::lock_guard lock(mu);
    lines.emplace_back(line);
  }});
  Connect();
  m_.Force = true;
  server_.Inject("DeleteVirtualDisk_Task", testing::MgmtFault("held", "InvalidState"));

  // No such file was written, so reading the descriptor gets a 404, and the injected fault then
  // fails the delete. The logged line tells of the first failure while the returned error is the
  // second.
  EXPECT_EQ(m_.DeleteVirtualDisk(kCtx, "gone.qdsk").Text(), "ServerFaultCode: held");
  // Restored ahead of the ASSERT below, which leaves the test at once when it fails.
  base::stdlog::SetOutput(previous);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr(" markDiskAsDeletable([ds1] gone.qdsk): download("));
  EXPECT_THAT(lines[0], HasSubstr("/folder/gone.qdsk?dcPath=dc1&dsName=ds1): 404"));
}

TEST_F(DatastoreFileManagerTest, CopiesAndMovesGoToTheirManagers) {
  Connect();
  Write("ds1", "a.txt", "a\n");
  Write("ds2", "b.txt", "b\n");
  Write("ds1", "d.qdsk", "createType=\"thin\"\n");
  // Source and destination get different datacenters, so a request that swapped them would not
  // match.
  m_.DatacenterTarget = Datacenter(client_, {"Datacenter", "datacenter-3"});

  // The bracketed source is read from ds2, while the bare destination name falls on the manager's
  // own ds1.
  ASSERT_FALSE(m_.CopyFile(kCtx, "[ds2] b.txt", "b-copy.txt"));
  EXPECT_EQ(Read("ds1", "b-copy.txt"), "b\n");
  EXPECT_THAT(server_.Requests("CopyDatastoreFile_Task").back().body,
              HasSubstr("<sourceName>[ds2] b.txt</sourceName>"
                        "<sourceDatacenter type=\"Datacenter\">datacenter-2</sourceDatacenter>"
                        "<destinationName>[ds1] b-copy.txt</destinationName>"
                        "<destinationDatacenter type=\"Datacenter\">datacenter-3"
                        "</destinationDatacenter><force>false</force>"));

  // Without Force an existing destination stays; with it, it is replaced.
  EXPECT_THAT(m_.Copy(kCtx, "a.txt", "b-copy.txt").Text(), HasSubstr("already exists"));
  m_.Force = true;
  ASSERT_FALSE(m_.Copy(kCtx, "a.txt", "b-copy.txt"));
  EXPECT_EQ(Read("ds1", "b-copy.txt"), "a\n");
  EXPECT_THAT(server_.Requests("CopyDatastoreFile_Task").back().body,
              HasSubstr("<force>true</force>"));

  // Force is still on from the step above, hence the true in the request. The source stays on ds1,
  // where the Move below needs it.
  ASSERT_FALSE(m_.Copy(kCtx, "d.qdsk", "[ds2] d.qdsk"));
  EXPECT_TRUE(fs::exists(Dir("ds2") / "d.qdsk"));
  const std::string copy_disk = server_.Requests("CopyVirtualDisk_Task").back().body;
  EXPECT_THAT(copy_disk, HasSubstr("<sourceName>[ds1] d.qdsk</sourceName>"
                                   "<sourceDatacenter type=\"Datacenter\">datacenter-2"
                                   "</sourceDatacenter><destName>[ds2] d.qdsk</destName>"
                                   "<destDatacenter type=\"Datacenter\">datacenter-3"
                                   "</destDatacenter><force>true</force>"));
  // Copy passes an empty disk specification, and the request then carries no such element at all.
  EXPECT_THAT(copy_disk, Not(HasSubstr("destSpec")));

  ASSERT_FALSE(m_.Move(kCtx, "d.qdsk", "e.qdsk"));
  ASSERT_EQ(server_.Requests("MoveVirtualDisk_Task").size(), 1u);
  EXPECT_TRUE(fs::exists(Dir("ds1") / "e.qdsk"));
  ASSERT_FALSE(m_.Move(kCtx, "a.txt", "f.txt"));
  // MoveFile does not look at the extension, so this disk goes to the file manager. That makes two
  // MoveDatastoreFile_Task requests, for a.txt and e.qdsk. The disk e.qdsk exists because of the
  // first Move above.
  ASSERT_FALSE(m_.MoveFile(kCtx, "e.qdsk", "g.qdsk"));
  EXPECT_EQ(server_.Requests("MoveDatastoreFile_Task").size(), 2u);
  EXPECT_EQ(Read("ds1", "f.txt"), "a\n");
  EXPECT_TRUE(fs::exists(Dir("ds1") / "g.qdsk"));
}

TEST_F(DatastoreFileManagerTest, ProgressGoesToTheSinkOfThisManagerOnly) {
  Connect();
  Write("ds1", "a.txt", "a\n");

  auto sink = std::make_shared<testing::CollectingSink>();
  ASSERT_FALSE(m_.CopyFile(m_.WithProgress(kCtx, sink), "a.txt", "b.txt"));
  // Waiting until the sink is closed makes the list complete; read earlier, it could lack the
  // final report. As the wait closes the sink, the next copy needs a new one.
  std::vector<dal25::progress::ReportPtr> reports = sink->WaitClosed();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back()->Percentage(), 100);

  // A copy of the manager is the same manager; another manager, or none, gets no reports.
  const DatastoreFileManager copy = m_;
  // The context comes from m_ and the operation runs on the copy: the two share one key, so the
  // copy finds the sink.
  auto copied = std::make_shared<testing::CollectingSink>();
  ASSERT_FALSE(copy.CopyFile(m_.WithProgress(kCtx, copied), "a.txt", "c.txt"));
  EXPECT_FALSE(copied->WaitClosed().empty());

  // Made with the same arguments as m_, yet with a key of its own, so equal fields do not make two
  // managers the same for progress.
  const DatastoreFileManager other = m_.Datastore.NewFileManager(&dc_, false);
  // A sink that no wait takes up is not closed by one, so WaitClosed is no use here and the flag
  // is checked instead.
  auto watched = std::make_shared<WatchedSink>();
  ASSERT_FALSE(m_.CopyFile(other.WithProgress(kCtx, watched), "a.txt", "d.txt"));
  ASSERT_FALSE(m_.CopyFile(kCtx, "a.txt", "e.txt"));
  EXPECT_FALSE(watched->asked);
}

TEST_F(DatastoreFileManagerTest, AServiceWithoutManagersFailsTheOperationsThatNeedThem) {
  testing::MgmtServiceContent content;
  content.file_manager = "";
  content.virtual_disk_manager = "";
  // Has to come before Connect, which logs in and makes the manager from the service content.
  server_.SetServiceContent(content);
  Connect();
  Write("ds1", "a.txt", "a\n");
  // With Force, deleting a disk would start by reading its descriptor. That files_ has no requests
  // at the end shows that the check for the manager comes before that step.
  m_.Force = true;

  EXPECT_TRUE(m_.Delete(kCtx, "a.txt").Is(ErrNoFileManager));
  EXPECT_TRUE(m_.CopyFile(kCtx, "a.txt", "b.txt").Is(ErrNoFileManager));
  EXPECT_TRUE(m_.Move(kCtx, "a.txt", "b.txt").Is(ErrNoFileManager));
  EXPECT_TRUE(m_.Delete(kCtx, "a.qdsk").Is(ErrNoVirtualDiskManager));
  EXPECT_TRUE(m_.Copy(kCtx, "a.qdsk", "b.qdsk").Is(ErrNoVirtualDiskManager));
  EXPECT_TRUE(m_.Move(kCtx, "a.qdsk", "b.qdsk").Is(ErrNoVirtualDiskManager));
  EXPECT_TRUE(server_.Requests("DeleteDatastoreFile_Task").empty());
  EXPECT_TRUE(files_.Requests().empty());
}

TEST(FileManager, MakeDirectory) {
  testing::TempDir dir;
  fs::create_directories(fs::path(dir.path()) / "ds1");
  testing::MgmtServer server;
  server.ServeDatastores(dir.path());
  auto client = property::LoggedInClient(server);
  const FileManager fm = NewFileManager(client, {"FileManager", "FileManager"});

  // The flag asks for missing parents too, so "a" is made on the way to "a/b". The next call
  // relies on "a" being there.
  ASSERT_FALSE(fm.MakeDirectory(kCtx, "[ds1] a/b", nullptr, true));
  EXPECT_TRUE(fs::is_directory(fs::path(dir.path()) / "ds1" / "a" / "b"));
  EXPECT_THAT(server.Requests("MakeDirectory").back().body,
              HasSubstr("<name>[ds1] a/b</name>"
                        "<createParentDirectories>true</createParentDirectories>"));
  EXPECT_THAT(fm.MakeDirectory(kCtx, "[ds1] a", nullptr, false).Text(),
              HasSubstr("already exists"));
  // The parent "x" does not exist and the flag is false, so the call fails instead of making both.
  EXPECT_THAT(fm.MakeDirectory(kCtx, "[ds1] x/y", nullptr, false).Text(),
              HasSubstr("was not found"));
  EXPECT_THAT(server.Requests("MakeDirectory").back().body,
              HasSubstr("<createParentDirectories>false</createParentDirectories>"));
}

}  // namespace
}  // namespace peldor::torvane::object
