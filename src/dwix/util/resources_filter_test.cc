/*
 * Runs the single-filter parser and the list parser over tables of texts, well formed and
 * malformed. Since both return a variant, each test first asserts which alternative it holds and
 * then compares the id, or the error's type, message id and absent arguments. The list tests add
 * what the single parser cannot show: order, duplicates, and which error wins.
 */
#include "dwix/util/resources_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace peldor::dwix::util {
namespace {

TEST(ParseResourceFilterTest, ReadsTypeIdAndOptionalScheme) {
  struct Case {
    const char* filter;
    pcommon::RsrcId want;
  };
  // Dots count only before the "=", so "type.VM=a.b" keeps "a.b" whole as the id. "type.VM.=vm-1"
  // has an empty third word and equals the form without a scheme. The last two rows show that
  // neither the case nor the value of the type is checked.
  for (const Case& c : std::vector<Case>{
           {"type.VM.moid=vm-1", {"VM", "vm-1", "moid"}},
           {"type.VM=vm-1", {"VM", "vm-1", ""}},
           {"type.VM=a.b", {"VM", "a.b", ""}},
           {"type.VM.=vm-1", {"VM", "vm-1", ""}},
           {"type.vm=x", {"vm", "x", ""}},
           {"type.UNKNOWN.s=1", {"UNKNOWN", "1", "s"}},
       }) {
    auto got = parseResourceFilter(c.filter);
    ASSERT_TRUE(std::holds_alternative<pcommon::RsrcId>(got)) << c.filter;
    EXPECT_EQ(std::get<pcommon::RsrcId>(got), c.want) << c.filter;
  }
}

TEST(ParseResourceFilterTest, RefusesMalformedFiltersWithoutArguments) {
  // Each text breaks one rule or more: "type=vm-1" has a single word before the "=",
  // "type.VM.moid.x=vm-1" has four, "Type" differs in case, and "type.VM" has no "=" at all.
  for (const char* filter :
       {"types.VM=vm-1", "type.=vm-1", "type.VM=a=b", "type.VM=", "type.VM.moid.x=vm-1",
        "Type.VM=vm-1", "type=vm-1", "type.VM", "", "=vm-1", ".VM=vm-1"}) {
    auto got = parseResourceFilter(filter);
    ASSERT_TRUE(std::holds_alternative<common::DwixError>(got)) << '"' << filter << '"';
    const auto& failure = std::get<common::DwixError>(got);
    EXPECT_EQ(failure.ErrorType, "INVALID_ARGUMENT");
    EXPECT_EQ(failure.MsgId, "com.tuvora.peldor.filter_invalid_resource");
    EXPECT_FALSE(failure.MapString);
  }
}

TEST(ParseResourcesFilterTest, KeepsTheOrderOfTheFilters) {
  auto got = ParseResourcesFilter({"type.VM=vm-2", "type.HOST.moid=host-1", "type.VM=vm-1"});
  ASSERT_TRUE(std::holds_alternative<std::vector<pcommon::RsrcId>>(got));
  EXPECT_EQ(std::get<std::vector<pcommon::RsrcId>>(got),
            (std::vector<pcommon::RsrcId>{
                {"VM", "vm-2", ""}, {"HOST", "host-1", "moid"}, {"VM", "vm-1", ""}}));
  // No filters is a valid request and gives an empty list, not an error.
  auto none = ParseResourcesFilter({});
  ASSERT_TRUE(std::holds_alternative<std::vector<pcommon::RsrcId>>(none));
  EXPECT_TRUE(std::get<std::vector<pcommon::RsrcId>>(none).empty());
}

TEST(ParseResourcesFilterTest, RefusesTheFirstMalformedFilterOrEqualFilters) {
  struct Case {
    std::vector<std::string> filters;
    const char* msgId;
  };
  // In the first row two spellings give one id. In the second the equal filters are not
  // neighbours. In the third the duplicate comes before the malformed text, yet the malformed one
  // decides the error.
  for (const Case& c : std::vector<Case>{
           {{"type.VM=vm-1", "type.VM.=vm-1"}, "com.tuvora.peldor.filter_duplicate_resource_ids"},
           {{"type.VM=vm-1", "type.HOST=h", "type.VM=vm-1"},
            "com.tuvora.peldor.filter_duplicate_resource_ids"},
           {{"type.VM=vm-1", "type.VM=vm-1", "types.VM=x"},
            "com.tuvora.peldor.filter_invalid_resource"},
           {{"type.VM=vm-1", "type.=vm-1"}, "com.tuvora.peldor.filter_invalid_resource"},
       }) {
    auto got = ParseResourcesFilter(c.filters);
    ASSERT_TRUE(std::holds_alternative<common::DwixError>(got)) << c.filters.back();
    const auto& failure = std::get<common::DwixError>(got);
    EXPECT_EQ(failure.ErrorType, "INVALID_ARGUMENT");
    EXPECT_EQ(failure.MsgId, c.msgId);
    EXPECT_FALSE(failure.MapString);
  }
}

TEST(ParseResourcesFilterTest, FiltersDifferingOnlyInSchemeOrCaseAreNotEqual) {
  auto got = ParseResourcesFilter({"type.VM=vm-1", "type.VM.moid=vm-1", "type.VM=VM-1"});
  ASSERT_TRUE(std::holds_alternative<std::vector<pcommon::RsrcId>>(got));
  EXPECT_EQ(std::get<std::vector<pcommon::RsrcId>>(got).size(), 3u);
}

}  // namespace
}  // namespace peldor::dwix::util
