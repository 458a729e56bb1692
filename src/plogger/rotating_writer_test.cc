/*
 * Runs RotatingWriter on real files in a separate directory per test, with a fake clock that
 * stands still unless a test moves it, so backup names can be predicted. Tests that look at
 * backups call Sync first, because compression and removal happen on the writer's thread. Some
 * checks run gzip, cat and wc through a shell, so these must be installed.
 */
#include "plogger/rotating_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace peldor::plogger {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int64_t kMegabyte = 1048576;

class RotatingWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests run in parallel apart; remove_all clears what an earlier
    // run with the same id left.
    dir_ =
        fs::temp_directory_path() / ("plogger-rotate-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Sorted because directory order is unspecified. Backups come before the live file, as '-' sorts
  // before '.' in "main-..." and "main.log".
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Writes `total` bytes in lines of 1000, moving the clock 1 ms per line.
  void WriteBytes(RotatingWriter& w, int64_t total) {
    const std::string line(999, 'x');
    // The total is rounded up to whole lines: 4 MB, or 4,194,304 bytes, becomes 4195 lines.
    for (int64_t written = 0; written < total; written += 1000) {
      ASSERT_FALSE(w.Write(line + "\n"));
      clock_.Advance(milliseconds(1));
    }
  }

  base::FakeClock clock_;
  fs::path dir_;
};

// Each file takes 1048 lines (1,048,000 bytes), so 4195 lines rotate four times and leave 3 lines
// in the live file. Two of the four backups are kept, which with main.log makes three names.
TEST_F(RotatingWriterTest, KeepsTheNewestCompressedBackups) {
  RotatingWriter w({Path("main.log"), 1, 2, &clock_});
  WriteBytes(w, 4 * kMegabyte);
  ASSERT_FALSE(w.Sync());

  EXPECT_LE(fs::file_size(Path("main.log")), static_cast<uintmax_t>(kMegabyte));
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 3u) << testing::PrintToString(names);
  // The clock starts at 12:34:56 and has gained 4.192 s by the fourth rotation, which falls at
  // 12:35:00.192; the pattern therefore leaves the last minute digit open.
  const std::regex backup(R"(main-2024-05-01T12-3\d-\d\d\.\d\d\d\.log\.gz)");
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(std::regex_match(names[i], backup)) << names[i];
    const std::string cmd = "gzip -t '" + Path(names[i]) + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  EXPECT_EQ(names[2], "main.log");

  // The backups are the newest two full files: 1 MB each once uncompressed, lines intact.
  const std::string cmd = "gzip -dc '" + Path(names[1]) + "' | wc -c";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  long bytes = 0;
  ASSERT_EQ(std::fscanf(p, "%ld", &bytes), 1);
  ::pclose(p);
  // Integer division comes first: 1048 whole lines of 1000 bytes, 1,048,000.
  EXPECT_EQ(bytes, kMegabyte / 1000 * 1000);
}

TEST_F(RotatingWriterTest, NamesBackupsWithTheRotationTimeBeforeTheExtension) {
  const base::Time t = base::Time(std::chrono::seconds(1714566896)) + milliseconds(789);
  EXPECT_EQ(RotatingWriter::BackupName("/var/log/main.log", t),
            "/var/log/main-2024-05-01T12-34-56.789.log");
  EXPECT_EQ(RotatingWriter::BackupName("main", t), "main-2024-05-01T12-34-56.789");
  EXPECT_EQ(RotatingWriter::BackupName("d/a.b.txt", t), "d/a.b-2024-05-01T12-34-56.789.txt");
}

TEST_F(RotatingWriterTest, ZeroMeansTenMegabytesAndTenBackups) {
  RotatingWriter w({Path("main.log"), 0, 0, &clock_});
  EXPECT_EQ(w.MaxSizeBytes(), 10 * kMegabyte);
  EXPECT_EQ(w.MaxBackups(), 10);
  // Makes 10,485 lines, 10,485,000 bytes, just under the limit of 10,485,760; the next line would
  // reach 10,486,000 and so rotates.
  WriteBytes(w, 10 * kMegabyte - 1000);
  ASSERT_FALSE(w.Sync());
  EXPECT_EQ(Names(), std::vector<std::string>{"main.log"});
  WriteBytes(w, 2000);
  ASSERT_FALSE(w.Sync());
  EXPECT_EQ(Names().size(), 2u);
}

TEST_F(RotatingWriterTest, ReopeningAppendsWhileThereIsRoom) {
  { std::ofstream(Path("main.log")) << "earlier\n"; }
  {
    RotatingWriter w({Path("main.log"), 1, 2, &clock_});
    ASSERT_FALSE(w.Write("later\n"));
    ASSERT_FALSE(w.Sync());
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"main.log"});
  EXPECT_EQ(Read(Path("main.log")), "earlier\nlater\n");
}

// The old file holds 1,048,575 bytes, so the 5 bytes of the new line do not fit and the file is
// renamed before anything is written.
TEST_F(RotatingWriterTest, ReopeningAFullFileRotatesFirst) {
  { std::ofstream(Path("main.log")) << std::string(kMegabyte - 3, 'x') << "\n\n"; }
  RotatingWriter w({Path("main.log"), 1, 2, &clock_});
  ASSERT_FALSE(w.Write("next\n"));
  ASSERT_FALSE(w.Sync());
  EXPECT_EQ(Names(), (std::vector<std::string>{"main-2024-05-01T12-34-56.000.log.gz", "main.log"}));
  EXPECT_EQ(Read(Path("main.log")), "next\n");
}

// Each line is exactly 1,048,576 bytes, which just fits an empty file, so the second and third
// writes rotate. The clock stands still, so the third finds the .000 name taken and moves on to
// .001.
TEST_F(RotatingWriterTest, RotationsWithinOneMillisecondKeepEveryBackup) {
  RotatingWriter w({Path("main.log"), 1, 5, &clock_});
  const std::string big(kMegabyte - 1, 'y');
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(w.Write(big + "\n"));
  ASSERT_FALSE(w.Sync());
  EXPECT_EQ(Names(), (std::vector<std::string>{"main-2024-05-01T12-34-56.000.log.gz",
                                               "main-2024-05-01T12-34-56.001.log.gz", "main.log"}));
}

// The rotation comes from "first\n" already being in the file; the huge line then goes into an
// empty one, where the limit is not applied.
TEST_F(RotatingWriterTest, ALineLongerThanTheLimitIsWrittenWhole) {
  RotatingWriter w({Path("main.log"), 1, 2, &clock_});
  ASSERT_FALSE(w.Write("first\n"));
  const std::string huge(kMegabyte + 10, 'z');
  ASSERT_FALSE(w.Write(huge));
  ASSERT_FALSE(w.Sync());
  EXPECT_EQ(Read(Path("main.log")), huge);
  EXPECT_EQ(Names().size(), 2u);
}

// Each line is 500 bytes, so the first file holds 2097 lines and the other 1903 go to the second.
// The length check catches joined or split lines, the per-thread counts lost or doubled ones;
// order is not checked.
TEST_F(RotatingWriterTest, LinesFromSeveralThreadsStayWholeAcrossRotations) {
  constexpr int kThreads = 4;
  constexpr int kLines = 1000;
  {
    RotatingWriter w({Path("main.log"), 1, 10, &clock_});
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&w, t] {
        for (int i = 0; i < kLines; ++i) {
          (void)w.Write(std::to_string(t) + ":" + std::string(497, 'a' + t) + "\n");
        }
      });
    }
    for (auto& th : threads) th.join();
    ASSERT_FALSE(w.Sync());
  }
  ASSERT_EQ(Names().size(), 2u);  // 2,000,000 bytes: one backup and the live file
  const std::string cmd = "cd '" + dir_.string() + "' && cat main.log && gzip -dc main-*.log.gz";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<int> per_thread(kThreads);
  char line[1024];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    const std::string l(line);
    ASSERT_EQ(l.size(), 500u) << l;
    const int t = l[0] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << l;
    EXPECT_EQ(l, std::to_string(t) + ":" + std::string(497, 'a' + t) + "\n");
    ++per_thread[t];
  }
  ::pclose(p);
  EXPECT_EQ(per_thread, std::vector<int>(kThreads, kLines));
}

TEST_F(RotatingWriterTest, CreatesMissingDirectories) {
  RotatingWriter w({Path("a/b/main.log"), 1, 2, &clock_});
  ASSERT_FALSE(w.Write("x\n"));
  EXPECT_EQ(Read(Path("a/b/main.log")), "x\n");
}

// Here stat fails with ENOTDIR, not ENOENT, so Write returns that error without trying to create
// directories.
TEST_F(RotatingWriterTest, AnUnwritablePathIsAnError) {
  { std::ofstream(Path("file")) << "not a directory"; }
  RotatingWriter w({Path("file/main.log"), 1, 2, &clock_});
  EXPECT_TRUE(w.Write("x\n"));
}

}  // namespace
}  // namespace peldor::plogger
