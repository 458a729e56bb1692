#include "base/io/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testing/temp_dir.h"

namespace peldor::base::io {
namespace {

TEST(ReadRegularFileTest, ReadsOnlyABoundedRegularFile) {
  testing::TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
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
    EXPECT_NE(err.Text().find(c.error), std::string::npos) << err.Text();
    EXPECT_EQ(text, "");
  }
  EXPECT_EQ(ReadRegularFile(dir.File("ok"), {.maxBytes = 2}).value, "{}");
}

}  // namespace
}  // namespace peldor::base::io
