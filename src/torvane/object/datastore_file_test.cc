// Datastore files read over the loopback file address: ranged reads, seeks, the file's
// information, the last lines of a file and following a growing file.
#include "torvane/object/datastore_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/file_server.h"
#include "testing/mgmt_server.h"
#include "testing/temp_dir.h"
#include "torvane/object/errors.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {
namespace {

using peldor::testing::kCtx;

// Files are written straight to the ds1 directory and read back over HTTP through the management
// server's address. Checking the requests between steps shows which calls reach the server and
// which work from what the file object already knows.
class DatastoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(ds1());
    server_.Pass("/folder/", files_.Handler());
    client_ = property::LoggedInClient(server_, server_.Url("/sdk"));
  }

  std::filesystem::path ds1() const { return std::filesystem::path(dir_.path()) / "ds1"; }

  void Write(const std::string& name, const std::string& data) {
    std::ofstream(ds1() / name, std::ios::binary) << data;
  }

  // Opening sends no request for the file, so a missing one is noticed at the first Read, Stat or
  // Seek from the end.
  std::unique_ptr<DatastoreFile> Open(const std::string& name) {
    Datastore ds = NewDatastore(client_, {"Datastore", "datastore-1"});
    ds.SetInventoryPath("/dc1/datastore/ds1");
    return ds.Open(kCtx, name);
  }

  // The requests made for the file since the last call.
  std::vector<testing::FileRequest> Requests() {
    // The server's list keeps growing, and seen_ marks how much of it was already handed out. In
    // the first test the second call thus returns the ranged GET without the plain GET before it.
    std::vector<testing::FileRequest> all = files_.Requests();
    std::vector<testing::FileRequest> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  static std::string ReadToEnd(base::io::Reader& r) {
    auto [data, err] = base::io::ReadAll(r);
    EXPECT_FALSE(err) << err.Text();
    return data;
  }

  testing::TempDir dir_;
  testing::FileServer files_{dir_.path()};
  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
  std::size_t seen_ = 0;
};

TEST_F(DatastoreFileTest, ReadsFromThePositionSought) {
  std::string data;
  for (int i = 0; i < 40; ++i) data += "line " + std::to_string(i) + "\n";
  Write("a.log", data);
  auto f = Open("a.log");

  // A Read may return fewer bytes than the buffer holds, so the check compares the n bytes that
  // came.
  char first[10];
  auto [n, err] = f->Read(first);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(std::string(first, n), data.substr(0, n));
  auto sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  // At position 0 the whole file is asked for, without a range.
  EXPECT_FALSE(sent[0].header.Has("Range"));

  // The data is 310 bytes long (10 lines of 7 and 30 of 8), so position 100 lies inside it and 210
  // bytes remain to be read.
  auto [pos, seek_err] = f->Seek(100, 0);
  ASSERT_FALSE(seek_err) << seek_err.Text();
  EXPECT_EQ(pos, 100);
  EXPECT_EQ(ReadToEnd(*f), data.substr(100));
  sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header.Get("Range"), "bytes=100-");

  // Reading on at the end asks again and ends there.
  char more[4];
  auto [m, end_err] = f->Read(more);
  EXPECT_EQ(m, 0u);
  EXPECT_TRUE(end_err.Is(base::io::Eof())) << end_err.Text();
}

TEST_F(DatastoreFileTest, SeekChecksItsArguments) {
  Write("a.txt", "0123456789");
  auto f = Open("a.txt");
  ASSERT_FALSE(f->Seek(4, 0).err);
  EXPECT_EQ(f->Seek(-1, 0).err.Text(), "Seek: invalid offset");
  EXPECT_EQ(f->Seek(0, 3).err.Text(), "Seek: invalid whence");
  // Relative to the 4 set above: 4 + 2 = 6. Had a refused Seek moved the position, the sum would
  // differ.
  auto [pos, err] = f->Seek(2, 1);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(pos, 6);  // the refused seeks left the position alone
  EXPECT_TRUE(Requests().empty());
}

TEST_F(DatastoreFileTest, SeekFromTheEndAsksForTheSizeOnce) {
  Write("a.txt", "0123456789");
  auto f = Open("a.txt");
  // The size is not known yet, so this Seek sends the HEAD: 10 + 0 = 10. The next one reuses the
  // size, 10 - 3 = 7, and sends nothing.
  auto [pos, err] = f->Seek(0, 2);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(pos, 10);
  auto [again, again_err] = f->Seek(-3, 2);
  ASSERT_FALSE(again_err) << again_err.Text();
  EXPECT_EQ(again, 7);
  auto sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "HEAD");
  EXPECT_EQ(ReadToEnd(*f), "789");
}

TEST_F(DatastoreFileTest, AnUnknownSizeFails) {
  Write("a.txt", "0123456789");
  char buf[4];
  files_.OmitLength(true);
  EXPECT_EQ(Open("a.txt")->Read(buf).err.Text(), "unable to determine file size");
  files_.OmitLength(false);

  // This setting concerns replies to ranged requests, so the file is first moved to 5 to make its
  // Read send a Range.
  files_.HideRangeTotal(true);
  auto f = Open("a.txt");
  ASSERT_FALSE(f->Seek(5, 0).err);
  EXPECT_EQ(f->Read(buf).err.Text(), "unable to determine file size");
}

TEST_F(DatastoreFileTest, AMissingFileIsTheNotFoundError) {
  auto f = Open("none.txt");
  char buf[4];
  EXPECT_TRUE(f->Read(buf).err.Is(ErrFileNotExist));
  EXPECT_TRUE(f->Stat().err.Is(ErrFileNotExist));
  // A Seek from the end needs the size, so it passes on the failure of Stat.
  EXPECT_TRUE(f->Seek(0, 2).err.Is(ErrFileNotExist));
}

TEST_F(DatastoreFileTest, StatGivesTheNameAndSize) {
  std::filesystem::create_directories(ds1() / "vm");
  Write("vm/b.log", "hello");
  auto [st, err] = Open("vm/b.log")->Stat();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(st.Name(), "b.log");
  EXPECT_EQ(st.Size(), 5);
  EXPECT_FALSE(st.IsDir());
  EXPECT_EQ(st.Sys().Get("Content-Length"), "5");
}

TEST_F(DatastoreFileTest, TailLeavesTheLastLines) {
  const std::string long_line = std::string(20000, 'x') + "\n";
  struct Case {
    std::string data;
    int lines;
    std::string want;
  } cases[] = {
      {"a\nb\nc\n", 1, "c\n"}, {"a\nb\nc\nd\n", 2, "c\nd\n"}, {"a\nb\nc\n", 2, "b\nc\n"},
      {"x\ny\n", 3, "x\ny\n"}, {"only\n", 2, "only\n"},       {"", 2, ""},
      {"a\nb\nc", 1, "c"},     {long_line, 1, long_line},     {"head\n" + long_line, 1, long_line},
      {"a\nb\n", 0, ""},
  };
  // The cases cover both kinds of ending: after "c\n" the final newline does not count as one more
  // empty line, while an unterminated "c" counts as a line. Asking for more lines than there are
  // leaves the whole file, and 0 leaves nothing.
  for (const Case& c : cases) {
    Write("t.log", c.data);
    auto f = Open("t.log");
    ASSERT_FALSE(f->Tail(c.lines)) << c.data.substr(0, 20);
    EXPECT_EQ(ReadToEnd(*f), c.want) << c.data.substr(0, 20) << " / " << c.lines;
  }
}

TEST_F(DatastoreFileTest, TailAcrossChunksSeeksToTheCut) {
  std::string data;
  // This gives 40002 bytes in 4568 rows, numbered from 0. The last 3000 therefore begin with "row
  // 1568".
  for (int i = 0; data.size() < 40000; ++i) data += "row " + std::to_string(i) + "\n";
  Write("big.log", data);
  auto f = Open("big.log");
  ASSERT_FALSE(f->Tail(3000));
  std::string want = data;
  std::size_t lines = 0;
  for (char ch : data) lines += ch == '\n';
  // The expected text is cut from the front, 1568 lines here, so it does not depend on the
  // backward scan being tested.
  for (std::size_t skip = lines - 3000; skip > 0; --skip) want.erase(0, want.find('\n') + 1);
  EXPECT_EQ(ReadToEnd(*f), want);
}

TEST_F(DatastoreFileTest, FollowReturnsWhatIsAppended) {
  Write("f.log", "old\n");
  auto f = Open("f.log");
  // Puts the position at the end, after 4 bytes, so that the follower does not return "old" first.
  ASSERT_FALSE(f->Tail(0));
  auto follower = f->Follow(std::chrono::milliseconds(10));
  // The temporary stream is closed at the end of the statement, so the new line is in the file
  // before the follower reads.
  std::ofstream(ds1() / "f.log", std::ios::binary | std::ios::app) << "new\n";
  char buf[64];
  auto [n, err] = follower->Read(buf);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(std::string(buf, n), "new\n");

  // A shorter file is read again from its start.
  Write("f.log", "s\n");
  // The follower stands at 8, after "old\n" and "new\n", and the file now has 2 bytes; that is how
  // it can tell that the file shrank.
  auto [m, trunc_err] = follower->Read(buf);
  ASSERT_FALSE(trunc_err) << trunc_err.Text();
  EXPECT_EQ(std::string(buf, m), "s\n");

  std::filesystem::remove(ds1() / "f.log");
  // A Read on the file itself would fail with ErrFileNotExist here; for a follower, deletion is
  // the ordinary end.
  auto [k, gone_err] = follower->Read(buf);
  EXPECT_EQ(k, 0u);
  EXPECT_TRUE(gone_err.Is(base::io::Eof())) << gone_err.Text();
}

TEST_F(DatastoreFileTest, ClosingAFollowerEndsAWaitingRead) {
  Write("f.log", "abc");
  auto f = Open("f.log");
  auto follower = f->Follow(std::chrono::milliseconds(10));
  char buf[64];
  // Takes the three bytes already there, so the next Read finds nothing new and would go on
  // polling if the follower were not closed.
  auto [n, err] = follower->Read(buf);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(std::string(buf, n), "abc");

  std::thread closer([&] {
    // Closed while the next Read waits for new data (or before it starts: the same end).
    std::ignore = follower->Close();
    std::ignore = follower->Close();
  });
  auto [m, end_err] = follower->Read(buf);
  // A std::thread destroyed while still joinable ends the program, so the join must be reached
  // whatever Read returned.
  closer.join();
  EXPECT_EQ(m, 0u);
  EXPECT_TRUE(end_err.Is(base::io::Eof())) << end_err.Text();
}

}  // namespace
}  // namespace peldor::torvane::object
