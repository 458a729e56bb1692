/*
 * Pins the exact text of the SQL builders, spaces and commas included. One test covers placeholder
 * and column lists, with counts of zero among them; the other runs whereLIKE over tables of
 * accepted and refused patterns.
 */
#include "cache/sql_text.h"

#include <gtest/gtest.h>

namespace peldor::cache {
namespace {

TEST(SqlTextTest, PlaceholderLists) {
  EXPECT_EQ(whereIN("id", 2), "id IN (?,?)");
  EXPECT_EQ(whereIN("id", 0), "id IN ()");
  EXPECT_EQ(SqliteWhereDNF({"a", "b", "c"}, 2),
            "(a= ? AND b= ? AND c= ? OR a= ? AND b= ? AND c= ?)");
  EXPECT_EQ(SqliteWhereDNF({"a", "b", "c"}, 0), "()");
  EXPECT_EQ(ValsExprArg(2, 3), "(?,?),(?,?),(?,?)");
  EXPECT_EQ(ValsExprArg(3, 1), "(?,?,?)");
  EXPECT_EQ(ValsExprArg(0, 5), "");
  EXPECT_EQ(ValsExprArg(5, 0), "");
  EXPECT_EQ(GetColumnsWithSep("", ",", {"a", "b"}), "a,b");
  EXPECT_EQ(GetColumnsWithSep("c", ", ", {"id", "cid"}), "c.id, c.cid");
}

TEST(SqlTextTest, LikeFragments) {
  struct likeCase {
    const char* input;
    const char* fragment;
    const char* pattern;
  };
  // The stars move out of the pattern into the fragment, so "cpu*" binds as "cpu". Dots are kept,
  // even at the end as in "*net.".
  const likeCase accepted[] = {
      {"cpu*", " LIKE (? || '%') ", "cpu"},
      {"*cpu", " LIKE ('%' || ?) ", "cpu"},
      {"*cpu.usage*", " LIKE ('%' || ? || '%') ", "cpu.usage"},
      {"net.rx", " LIKE (?) ", "net.rx"},
      {"*net.", " LIKE ('%' || ?) ", "net."},
  };
  for (const likeCase& c : accepted) {
    const likeFragment got = whereLIKE(c.input, "?");
    EXPECT_TRUE(got.ok) << c.input;
    EXPECT_EQ(got.fragment, c.fragment) << c.input;
    EXPECT_EQ(got.pattern, c.pattern) << c.input;
  }
  // The first three hold nothing besides stars; the others have a star in the middle or a
  // character outside letters, digits and dots. Underscore and percent would act as wildcards in
  // LIKE.
  for (const char* refused : {"", "*", "**", "a_b", "a b", "a%b", "a*b"}) {
    const likeFragment got = whereLIKE(refused, "?");
    EXPECT_FALSE(got.ok) << refused;
    EXPECT_EQ(got.fragment, "") << refused;
    EXPECT_EQ(got.pattern, "") << refused;
  }
}

}  // namespace
}  // namespace peldor::cache
