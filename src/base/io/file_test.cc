/*
 * Runs File against real files in a temporary directory, checking permission bits, truncation,
 * sizes and exact error texts.
 */
#include "base/io/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/temp_dir.h"

namespace peldor::base::io {
namespace {

mode_t ModeOf(const std::string& path) {
  // Zeroed so that a failed stat reads as mode 0, which no test here expects.
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(File, CreateTruncatesAndGivesTheBitsLessTheMask) {
  testing::TempDir dir;
  // The old text has 24 bytes, so without truncation the size after writing "new" would not be 3.
  std::string path = dir.Write("old", "an older and longer text", 0600);
  std::string fresh = dir.File("fresh");
  mode_t old_mask = umask(027);
  auto [created, err] = File::Create(fresh);
  // The mask is process-wide, so it is restored before an assertion can leave the test; 0666 less
  // 027 gives 0640.
  umask(old_mask);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(ModeOf(fresh), 0640u);

  auto [f, open_err] = File::Create(path);
  ASSERT_FALSE(open_err) << open_err.Text();
  EXPECT_FALSE(f->Write("new"));
  EXPECT_EQ(f->Size().value, 3);
  EXPECT_FALSE(f->Close());
  EXPECT_EQ(ModeOf(path), 0600u);  // an existing file keeps its bits
  EXPECT_EQ(FileSize(path).value, 3);

  auto [r, read_open_err] = File::OpenRead(path);
  ASSERT_FALSE(read_open_err);
  auto [text, read_err] = ReadAll(*r);
  EXPECT_FALSE(read_err);
  EXPECT_EQ(text, "new");
}

TEST(File, FailuresNameTheCallAndTheFile) {
  testing::TempDir dir;
  std::string missing = dir.File("none/x");
  EXPECT_EQ(File::OpenRead(missing).err.Text(), "open " + missing + ": no such file or directory");
  EXPECT_EQ(FileSize(missing).err.Text(), "stat " + missing + ": no such file or directory");

  auto [ro, err] = File::OpenRead(dir.Write("ro", "x"));
  ASSERT_FALSE(err);
  // The descriptor is read-only, so the write fails whatever the file's own bits allow.
  EXPECT_EQ(ro->Write("y").Text(), "write " + dir.File("ro") + ": bad file descriptor");
  EXPECT_FALSE(ro->Close());
  EXPECT_EQ(ro->Close().Text(), "close " + dir.File("ro") + ": bad file descriptor");
}

}  // namespace
}  // namespace peldor::base::io
