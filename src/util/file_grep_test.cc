/*
 * Runs both searches on small files written to a temporary directory. The case tables cover line
 * ends, a last line without a newline and the ways a key line can fail to match. Separate tests
 * pin down that a missing file is no error while an overlong line is one.
 */
#include "util/file_grep.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

namespace peldor::util {
namespace {

TEST(FileGrepTest, FirstLineHoldingTheText) {
  testing::TempDir dir;
  struct Case {
    const char* content;
    const char* search;
    const char* want;
  };
  // An empty result stands for no match, and the loop also requires that no error came with it.
  const Case cases[] = {
      {"a\nkey: 1\nkey: 2\n", "key", "key: 1"},
      {"a\r\nkey: 1\r\n", "key", "key: 1"},
      {"a\nb", "b", "b"},
      {"a\nb\n", "c", ""},
      {"", "a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Each case writes its content under the same name, so a case must not depend on an earlier
    // one.
    std::string path = dir.Write("f", c.content);
    auto [line, err] = GrepFileForFirstOccurance(path, c.search);
    EXPECT_EQ(line, c.want);
    EXPECT_FALSE(err) << err.Text();
  }
}

TEST(FileGrepTest, MissingFileIsNoError) {
  auto [line, err] = GrepFileForFirstOccurance("/nonexistent/peldor/file", "x");
  EXPECT_EQ(line, "");
  EXPECT_FALSE(err);
}

TEST(FileGrepTest, OverlongLineIsAnError) {
  testing::TempDir dir;
  // The first line has 65546 bytes against a limit of 65536, so the search fails before it reaches
  // the line with the key.
  std::string path = dir.Write("f", std::string(kMaxGrepLineBytes + 10, 'x') + "\nkey\n");
  auto [line, err] = GrepFileForFirstOccurance(path, "key");
  EXPECT_EQ(line, "");
  EXPECT_TRUE(err);
}

TEST(FileGrepTest, KeyValuePair) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    const char* content;
    bool want;
  };
  // Only the first line containing the key counts: "see K below" has no separator, so the good
  // pair after it is not looked at.
  const Case cases[] = {
      {"exact", "K:V\n", true},
      {"spaces around the value", "K: \tV  \n", true},
      {"before the separator is not compared", "xx K yy:V\n", true},
      {"separator twice", "K:V:V\n", false},
      {"other value", "K: W\n", false},
      {"no separator", "K V\n", false},
      {"earlier line holds the key", "see K below\nK:V\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write("f", c.content);
    auto [present, err] = IsKeyValuePairPresent(path, "K", ":", "V");
    EXPECT_EQ(present, c.want);
    EXPECT_FALSE(err) << err.Text();
  }
  auto [present, err] = IsKeyValuePairPresent(dir.File("missing"), "K", ":", "V");
  EXPECT_FALSE(present);
  EXPECT_FALSE(err);
}

}  // namespace
}  // namespace peldor::util
