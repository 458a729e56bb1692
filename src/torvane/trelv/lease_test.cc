// Leases against the stand-in management server and its file address: waiting for the lease,
// the items of imports and exports, the owner's methods and the transfers of the items.
#include "torvane/trelv/lease.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>

#include "testing/background.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/task_faults.h"
#include "torvane/trelv/lease_updater.h"
#include "torvane/trelv/trelv_test_util.h"

namespace peldor::torvane::trelv {
namespace {

using peldor::testing::kCtx;
using peldor::testing::MgmtLeaseDevice;

// Together with kQuery this addresses the directory ds1/vm of the test directory, where
// File("vm/...") puts its files.
constexpr const char* kFolder = "/folder/vm/";
constexpr const char* kQuery = "?dcPath=dc1&dsName=ds1";

// Covers the ways Wait ends without items: a fault, a state other than "ready", and "ready"
// without information.
TEST_F(LeaseTest, WaitEndsOnTheLeasesOutcome) {
  const Lease failed = NewTestLease("lease-1");
  // The fault is set before the state, so it is there once the state ends the wait.
  server_.Leases().SetError(Ref(failed), "InvalidState", "The import failed: no space left.");
  server_.Leases().SetState(Ref(failed), "error");
  auto [info, err] = failed.Wait(kCtx, {});
  EXPECT_EQ(err.Text(), "The import failed: no space left.");
  // The fault travels as the error's payload, so a caller can look at its type and not just its
  // text.
  ASSERT_NE(err.As<types::LocalizedMethodFault>(), nullptr);
  EXPECT_FALSE(err.As<types::LocalizedMethodFault>()->Fault.IsNil());
  EXPECT_TRUE(info.Items.empty());

  const Lease done = NewTestLease("lease-2");
  server_.Leases().SetState(Ref(done), "done");
  EXPECT_EQ(done.Wait(kCtx, {}).err.Text(), "unexpected trelv lease state: done");

  const Lease bare = NewTestLease("lease-3");
  server_.Leases().SetState(Ref(bare), "ready");
  EXPECT_EQ(bare.Wait(kCtx, {}).err.Text(), "trelv lease is ready but reports no information");
}

// Wait runs on a second thread because it blocks until the state set below arrives.
TEST_F(LeaseTest, WaitGoesOnWhileTheLeaseInitializes) {
  const Lease l = NewTestLease("lease-1");
  auto waited = std::async(std::launch::async, [&] { return l.Wait(kCtx, {}); });
  // By the second request Wait is asking again while the lease still initializes, so the changes
  // below reach a wait already under way.
  property::Eventually([&] { return server_.Requests("WaitForUpdatesEx").size() >= 2; });
  // The information must precede "ready": Wait ends on that state and would fail if it had no
  // information by then.
  server_.Leases().SetInfo(Ref(l), {{.key = "disk-0", .import_key = "", .url = "https://*/x/a"}},
                           1);
  server_.Leases().SetState(Ref(l), "ready");
  auto [info, err] = waited.get();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(info.Items.size(), 1u);
}

// The first device leaves out target and size, so both fallbacks apply; the second gives both,
// plus a thumbprint for another host.
TEST_F(LeaseTest, ExportItemsFromTheDeviceAddresses) {
  const Lease l = NewTestLease("lease-1");
  server_.Leases().SetInfo(Ref(l),
                           {{.key = "/vm-1/VirtualLsiLogicController0:0",
                             .import_key = "",
                             .url = "https://*/x/disk-0.qdsk"},
                            {.key = "/vm-1/nvram",
                             .import_key = "",
                             .url = "https://127.0.0.2:8443/x/nvram/",
                             .ssl_thumbprint = "AA:BB:CC",
                             .target_id = "vm.nvram",
                             .file_size = 8684}},
                           2048);
  server_.Leases().SetState(Ref(l), "ready");
  auto [info, err] = l.Wait(kCtx, {});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(info.TotalDiskCapacityInKB, 2048);
  ASSERT_EQ(info.DeviceUrl.size(), 2u);
  ASSERT_EQ(info.Items.size(), 2u);

  const FileItem& disk = info.Items[0];
  EXPECT_EQ(disk.DeviceId, "/vm-1/VirtualLsiLogicController0:0");
  // Without a target id, the path is the last element of the device's address.
  EXPECT_EQ(disk.Path, "disk-0.qdsk");
  // No file size was given, so the capacity of 2048 KB counts, in bytes: 2097152.
  EXPECT_EQ(disk.Size, 2048 * 1024);
  // The "*" has become the host and port the client is connected to.
  EXPECT_EQ(disk.URL.buffer(),
            "https://127.0.0.1:" + std::to_string(server_.Port()) + "/x/disk-0.qdsk");
  EXPECT_EQ(disk.File().Size, 2048 * 1024);

  const FileItem& nvram = info.Items[1];
  EXPECT_EQ(nvram.Path, "vm.nvram");
  EXPECT_EQ(nvram.Size, 8684);
  EXPECT_EQ(nvram.URL.buffer(), "https://127.0.0.2:8443/x/nvram/");
  EXPECT_EQ(client_->SoapClient->Thumbprint("127.0.0.2:8443"), "AA:BB:CC");
}

// Only "disk-b" is on both sides: "disk-a" has no address and "disk-z" has no item, so one item of
// the two remains.
TEST_F(LeaseTest, ImportItemsMatchTheirDeviceAddresses) {
  const Lease l = NewTestLease("lease-1");
  server_.Leases().SetInfo(Ref(l),
                           {{.key = "k1", .import_key = "disk-b", .url = "https://*/x/b.qdsk"},
                            {.key = "k2", .import_key = "disk-z", .url = "https://*/x/z.qdsk"}},
                           0);
  server_.Leases().SetState(Ref(l), "ready");
  const types::OvfFileItem a = OvfItem("disk-a", "a.qdsk", 10);
  const types::OvfFileItem b = OvfItem("disk-b", "b.qdsk", 20, true);
  auto [info, err] = l.Wait(kCtx, {a, b});
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(info.Items.size(), 1u);
  EXPECT_EQ(info.Items[0].DeviceId, "disk-b");
  EXPECT_EQ(info.Items[0].Path, "b.qdsk");
  // Size, path and Create come from the caller's item; the lease supplies just the address.
  EXPECT_EQ(info.Items[0].Size, 20);
  EXPECT_TRUE(info.Items[0].Create);
  EXPECT_EQ(info.Items[0].URL.path(), "/x/b.qdsk");

  // The lease is still "ready", so this second Wait gets as far as parsing the address, and the
  // malformed host fails it.
  server_.Leases().SetInfo(Ref(l), {{.key = "k1", .import_key = "", .url = "https://[bad"}}, 0);
  EXPECT_TRUE(l.Wait(kCtx, {}).err);
}

TEST_F(LeaseTest, OwnerMethods) {
  const Lease l = NewTestLease("lease-1");
  ASSERT_FALSE(l.Progress(kCtx, 25));
  ASSERT_FALSE(l.Progress(kCtx, 50));
  EXPECT_EQ(server_.Leases().Reported(Ref(l)), (std::vector<int>{25, 50}));
  ASSERT_FALSE(l.GetManifest(kCtx));
  ASSERT_FALSE(l.Complete(kCtx));
  // Complete has moved the lease to "done", which Wait does not accept as an outcome.
  EXPECT_EQ(l.Wait(kCtx, {}).err.Text(), "unexpected trelv lease state: done");

  const Lease aborted = NewTestLease("lease-2");
  types::LocalizedMethodFault fault;
  fault.Fault = types::Held<types::BaseMethodFault>(std::make_shared<types::InvalidState>());
  fault.LocalizedMessage = "cancelled by the user";
  ASSERT_FALSE(aborted.Abort(kCtx, fault));
  EXPECT_NE(server_.Requests("HttpTrelvLeaseAbort").back().body.find("cancelled by the user"),
            std::string::npos);
  ASSERT_FALSE(aborted.Abort(kCtx, std::nullopt));
  // An abort without a fault must leave the element out, not send an empty one.
  EXPECT_EQ(server_.Requests("HttpTrelvLeaseAbort").back().body.find("<fault"), std::string::npos);

  // The server was never told of this id, so the call comes back as an error.
  const Lease gone = NewLease(client_, {"HttpTrelvLease", "lease-404"});
  EXPECT_TRUE(gone.Complete(kCtx));
}

// Takes an export through its whole order: wait, start the updater, download, report until 100,
// then Done.
TEST_F(LeaseTest, ExportDownloadsEveryItem) {
  // The lengths, 3000 and 5 bytes, match the file sizes the lease gives below, so the updater's
  // total is 3005.
  std::ofstream(File("vm/disk-0.qdsk"), std::ios::binary) << std::string(3000, 'd');
  std::ofstream(File("vm/vm.nvram"), std::ios::binary) << "nvram";
  const Lease l = NewTestLease("lease-1");
  const std::string prefix = std::string("https://*") + kFolder;
  server_.Leases().SetInfo(
      Ref(l),
      {{.key = "disk", .import_key = "", .url = prefix + "disk-0.qdsk" + kQuery, .file_size = 3000},
       {.key = "nvram", .import_key = "", .url = prefix + "vm.nvram" + kQuery, .file_size = 5}},
      0);
  server_.Leases().SetState(Ref(l), "ready");
  auto [info, err] = l.Wait(kCtx, {});
  ASSERT_FALSE(err) << err.Text();

  // Time stands still until the test advances it, so no report is sent during the downloads.
  base::FakeClock clock;
  std::unique_ptr<LeaseUpdater> updater = l.StartUpdater(kCtx, info, clock);
  testing::TempDir out;
  for (const FileItem& item : info.Items) {
    // The device keys "disk" and "nvram" serve as the local file names.
    const std::string local = out.path() + "/" + item.DeviceId;
    ASSERT_FALSE(l.DownloadFile(kCtx, local, item, dal25::soap::DefaultDownload));
  }
  // Both transfers closed their items' reports: everything counts.
  for (int tick = 0; tick < 100; ++tick) {
    // The ticker must have set its alarm before the clock moves, or the advance would trigger
    // nothing.
    clock.BlockUntilPending(1);
    clock.Advance(std::chrono::seconds(2));
    // Waits for this tick's report before the next advance, so that each tick gives exactly one.
    property::Eventually(
        [&] { return server_.Leases().Reported(Ref(l)).size() == static_cast<size_t>(tick + 1); });
    // The followers add the last bytes on their own threads, so early ticks may send less. With
    // the disk alone counted, 300000 / 3005 gives 99; 100 needs both items.
    if (server_.Leases().Reported(Ref(l)).back() == 100) break;
  }
  EXPECT_EQ(server_.Leases().Reported(Ref(l)).back(), 100);
  updater->Done();

  std::stringstream disk;
  disk << std::ifstream(out.path() + "/disk").rdbuf();
  EXPECT_EQ(disk.str(), std::string(3000, 'd'));
  std::stringstream nvram;
  nvram << std::ifstream(out.path() + "/nvram").rdbuf();
  EXPECT_EQ(nvram.str(), "nvram");
}

// One item to create and one to stream go out with the same caller's options, so that the
// differences in the requests come from the items.
TEST_F(LeaseTest, UploadMethodAndHeadersFollowTheItem) {
  const Lease l = NewTestLease("lease-1");
  const std::string prefix = std::string("https://*") + kFolder;
  server_.Leases().SetInfo(
      Ref(l),
      {{.key = "k1", .import_key = "new", .url = prefix + "new.qdsk" + kQuery},
       {.key = "k2", .import_key = "stream", .url = prefix + "stream.qdsk" + kQuery}},
      0);
  server_.Leases().SetState(Ref(l), "ready");
  const types::OvfFileItem created = OvfItem("new", "new.qdsk", 4, true);
  const types::OvfFileItem streamed = OvfItem("stream", "stream.qdsk", 6);
  auto [info, err] = l.Wait(kCtx, {created, streamed});
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(info.Items.size(), 2u);

  // This clock is never advanced: the updater is here to take the reports the uploads hand over,
  // not to send percentages.
  base::FakeClock clock;
  std::unique_ptr<LeaseUpdater> updater = l.StartUpdater(kCtx, info, clock);
  dal25::soap::Upload opts = dal25::soap::DefaultUpload;
  opts.Type = "application/x-test";
  opts.Headers = {{"X-Caller", "yes"}};
  base::io::StringReader first("1234");
  // Upload takes the options by value, so the method and headers it sets here do not carry over
  // into the second call.
  ASSERT_FALSE(l.Upload(kCtx, info.Items[0], first, opts));
  base::io::StringReader second("567890");
  // The length of "567890", the body of the streamed item.
  opts.ContentLength = 6;
  ASSERT_FALSE(l.Upload(kCtx, info.Items[1], second, opts));
  // Both uploads have returned, so nothing reports into the items any more when their followers
  // stop.
  updater->Done();

  const std::vector<testing::FileRequest> requests = files_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].path, "/folder/vm/new.qdsk");
  EXPECT_EQ(requests[0].header.Get("Overwrite"), "t");
  // The header list of an item to create replaces the caller's, so this header is gone.
  EXPECT_EQ(requests[0].header.Get("X-Caller"), "");
  // The content type is a separate option and stays the caller's when the item is created.
  EXPECT_EQ(requests[0].header.Get("Content-Type"), "application/x-test");
  EXPECT_EQ(requests[0].body, "1234");
  EXPECT_EQ(requests[1].method, "POST");
  // A streamed item overrides the caller's content type but keeps the caller's headers.
  EXPECT_EQ(requests[1].header.Get("Content-Type"), "application/x-vnd.tuvora-streamQdsk");
  EXPECT_EQ(requests[1].header.Get("X-Caller"), "yes");
  EXPECT_EQ(requests[1].header.Get("Overwrite"), "");
  EXPECT_EQ(requests[1].body, "567890");
}

}  // namespace
}  // namespace peldor::torvane::trelv
