/*
 * Checks the path functions against tables of input and expected output, and prints the input when
 * a row fails. The rows lean on the edges: repeated and trailing slashes, and ".." that climbs
 * above the start or the root.
 */
#include "base/gofmt/path.h"

#include <gtest/gtest.h>

namespace peldor::base::gofmt::path {
namespace {

TEST(PathTest, Clean) {
  // Four ".." after "a/b/c" remove three elements and leave one over, hence ".."; "..a" is an
  // ordinary name, not a step up.
  const std::pair<const char*, const char*> cases[] = {
      {"a//b/../c/.", "a/c"},
      {"", "."},
      {"/..", "/"},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"/", "/"},
      {"abc/", "abc"},
      {"./", "."},
      {"/a/b/../../..", "/"},
      {"a/./b", "a/b"},
      {"..//a/..", ".."},
      {"abc/def/..", "abc"},
      {"/abc//def", "/abc/def"},
      {"a/b/c/../../../..", ".."},
      {"..a/b", "..a/b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;
}

TEST(PathTest, JoinBaseDirExt) {
  EXPECT_EQ(Join({"a", "b", "c"}), "a/b/c");
  EXPECT_EQ(Join({"a", "", "c"}), "a/c");
  EXPECT_EQ(Join({"", ""}), "");
  EXPECT_EQ(Join({"/", "a/../b"}), "/b");
  // Cleaning works across element borders: the joined text is "a//../../x", where the first ".."
  // removes "a" and the second stays.
  EXPECT_EQ(Join({"a/", "../../x"}), "../x");

  const std::pair<const char*, const char*> bases[] = {
      {"", "."}, {"/", "/"}, {"///", "/"}, {"a/b", "b"}, {"a/b/", "b"}, {"x.tar.gz", "x.tar.gz"}};
  for (const auto& [in, want] : bases) EXPECT_EQ(Base(in), want) << in;

  const std::pair<const char*, const char*> dirs[] = {
      {"", "."}, {"a", "."}, {"/a", "/"}, {"a/b/c", "a/b"}, {"a/b/", "a/b"}, {"//x//y", "/x"}};
  for (const auto& [in, want] : dirs) EXPECT_EQ(Dir(in), want) << in;

  const std::pair<const char*, const char*> exts[] = {
      {"a.txt", ".txt"}, {"a/b.tar.gz", ".gz"}, {"a.d/b", ""}, {"noext", ""}, {"dot.", "."}};
  for (const auto& [in, want] : exts) EXPECT_EQ(Ext(in), want) << in;
}

}  // namespace
}  // namespace peldor::base::gofmt::path
