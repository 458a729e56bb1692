/*
 * Runs ReadRegularFile against real files in a temporary directory, one table row per way to pass
 * or be refused, and PrivateFileError against made-up modes and owners. The rule itself is thus
 * covered for foreign owners without changing a file's owner; the last test does that for real
 * when it runs as the superuser.
 */
#include "base/io/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testing/temp_dir.h"

namespace peldor::base::io {
namespace {

TEST(ReadRegularFileTest, ReadsOnlyABoundedRegularFile) {
  testing::TempDir dir;
  const std::string fifo = dir.File("fifo");
  // No process ever opens this FIFO for writing, so a blocking open would hang the test instead of
  // failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The limit is inclusive: with maxBytes 2, the two bytes "{}" are read and the three bytes "123"
  // are refused. The shared and readable rows differ in which bits offend, the group's in 0640 and
  // the others' in 0604.
  const struct {
    std::string path;
    RegularFileRules rules;
    std::string error;  // "" when the file is read
  } cases[] = {
      {dir.Write("ok", "{}", 0600), {.maxBytes = 2, .ownerOnly = true}, ""},
      {dir.Write("empty", ""), {.maxBytes = 2}, ""},
      {dir.Write("big", "123"), {.maxBytes = 2}, "larger than 2 bytes"},
      {dir.Write("shared", "{}", 0640),
       {.maxBytes = 2, .ownerOnly = true},
       "may be used by its group or others (mode 0640); allow its owner alone (chmod 600)"},
      {dir.Write("readable", "{}", 0604), {.maxBytes = 2, .ownerOnly = true}, "mode 0604"},
      {dir.path(), {.maxBytes = 2}, "not a regular file"},
      {fifo, {.maxBytes = 2}, "not a regular file"},
      {"/dev/zero", {.maxBytes = 2}, "not a regular file"},
      {dir.File("missing"), {.maxBytes = 2}, "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto [text, err] = ReadRegularFile(c.path, c.rules);
    if (c.error.empty()) {
      EXPECT_FALSE(err) << c.path << ": " << err.Text();
      continue;
    }
    EXPECT_TRUE(err.Text().starts_with(c.path + ": ")) << err.Text();
    // A substring match, so a row may give just the telling part of the message.
    EXPECT_NE(err.Text().find(c.error), std::string::npos) << err.Text();
    EXPECT_EQ(text, "");
  }
  // The loop looks only at errors for files that are read, so the content is checked here.
  EXPECT_EQ(ReadRegularFile(dir.File("ok"), {.maxBytes = 2}).value, "{}");
  RegularFileInfo info;
  // The same file was refused above with ownerOnly; without it, the mode is reported and not
  // judged.
  EXPECT_FALSE(ReadRegularFile(dir.File("shared"), {.maxBytes = 2}, &info).err);
  EXPECT_EQ(info.mode, 0640u);
  EXPECT_EQ(info.owner, geteuid());
}

TEST(ReadRegularFileTest, APrivateFileIsTheRunningUsersAlone) {
  EXPECT_FALSE(PrivateFileError({0600, 1000}, 1000));
  EXPECT_FALSE(PrivateFileError({0400, 0}, 0));
  EXPECT_EQ(PrivateFileError({0644, 1000}, 1000).Text(),
            "may be used by its group or others (mode 0644); allow its owner alone (chmod 600)");
  EXPECT_EQ(PrivateFileError({0600, 1001}, 1000).Text(),
            "owned by user 1001, not by the user running the service (1000)");
  // User 0 gets no exception: a file of user 1000 is refused to it as well.
  EXPECT_EQ(PrivateFileError({0600, 1000}, 0).Text(),
            "owned by user 1000, not by the user running the service (0)");
}

// Only the superuser can give a file away; elsewhere the check above stands for this one.
TEST(ReadRegularFileTest, AFileOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
  testing::TempDir dir;
  // Mode 0600 passes the mode check, so the refusal can come only from the owner.
  const std::string path = dir.Write("theirs", "{}", 0600);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  auto [text, err] = ReadRegularFile(path, {.maxBytes = 2, .ownerOnly = true});
  EXPECT_EQ(err.Text(), path + ": owned by user 65534, not by the user running the service (0)");
}

}  // namespace
}  // namespace peldor::base::io
