#include "base/gofmt/verbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace peldor::base::gofmt {
namespace {

TEST(VerbsTest, ValueForms) {
  EXPECT_EQ(V(std::vector<std::string>{"a", "b"}), "[a b]");
  EXPECT_EQ(V(std::vector<std::string>{}), "[]");
  EXPECT_EQ(V(std::vector<int>{1, -2, 3}), "[1 -2 3]");
  EXPECT_EQ(V(std::vector<double>{1e6, 0.5, 100000}), "[1e+06 0.5 100000]");
  EXPECT_EQ(V(std::vector<float>{0.1f}), "[0.1]");
  EXPECT_EQ(V(std::vector<bool>{true, false}), "[true false]");
  EXPECT_EQ(V(std::vector<std::vector<int>>{{1, 2}, {}}), "[[1 2] []]");
  EXPECT_EQ(V(std::map<std::string, int>{{"b", 2}, {"a", 1}}), "map[a:1 b:2]");
  EXPECT_EQ(V(std::unordered_map<int, std::string>{{10, "x"}, {9, "y"}, {-1, "z"}}),
            "map[-1:z 9:y 10:x]");
  EXPECT_EQ(V(std::map<std::string, std::vector<std::string>>{{"k", {"a", "b"}}}), "map[k:[a b]]");
  EXPECT_EQ(V(std::map<std::string, int>{}), "map[]");
  EXPECT_EQ(V(std::unordered_map<double, int>{{2.5, 1}, {std::nan(""), 2}, {-1, 3}}),
            "map[NaN:2 -1:3 2.5:1]");
  EXPECT_EQ(V(uint8_t{200}), "200");
  EXPECT_EQ(V(int64_t{-9}), "-9");
}

TEST(VerbsTest, GoSyntaxForms) {
  const std::vector<std::string> xs = {"a", "b\n"};
  EXPECT_EQ(GoSyntaxStrings(xs), R"([]string{"a", "b\n"})");
  EXPECT_EQ(GoSyntaxStrings({}), "[]string{}");
  EXPECT_EQ(GoSyntaxStrings({}, true), "[]string(nil)");
  EXPECT_EQ(GoSyntaxRecord("types.Point", {{"X", GoSyntax(1)},
                                           {"Name", GoSyntax("a\"b")},
                                           {"On", GoSyntax(true)},
                                           {"W", GoSyntax(1.5)}}),
            R"(types.Point{X:1, Name:"a\"b", On:true, W:1.5})");
  EXPECT_EQ(GoSyntaxRecord("main.Empty", {}), "main.Empty{}");
  EXPECT_EQ(TypeT("*types.X"), "*types.X");
  EXPECT_EQ(TypeT(""), "<nil>");
}

}  // namespace
}  // namespace peldor::base::gofmt
