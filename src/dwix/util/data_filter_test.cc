/*
 * Exercises the data-point filter and its page token through their public functions. Accepted
 * filters are compared field by field with the expected query, and refused ones by message id, so
 * the order of the checks is pinned by filters that break two rules at once. Malformed page tokens
 * are also checked for the log record they leave, and the token parser is tested directly for its
 * exact error texts.
 */
#include "dwix/util/data_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dwix/util/logger.h"
#include "plogger/log_capture.h"

namespace peldor::dwix::util {
namespace {

using apicommon::HandleDataFilterParams;
using dwixgen::peldor::DataFilterSpec;

// Repeats the bound of the code under test, which keeps its own constant private to its source
// file.
constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();

// Returns the query of a filter that should pass. A refusal is recorded as a failure without
// stopping the test, and the default parameters returned then let the caller's remaining
// comparisons run.
HandleDataFilterParams Accepted(const std::optional<DataFilterSpec>& filter) {
  auto got = ParseDataFilterParams(filter);
  if (auto* failure = std::get_if<common::DwixError>(&got)) {
    ADD_FAILURE() << "refused with " << failure->MsgId;
    return {};
  }
  return std::get<HandleDataFilterParams>(got);
}

// The message id of a refusal, after checking it is an INVALID_ARGUMENT; "" when accepted.
std::string RefusalOf(const DataFilterSpec& filter) {
  auto got = ParseDataFilterParams(filter);
  const auto* failure = std::get_if<common::DwixError>(&got);
  if (failure == nullptr) return "";
  // A wrong error type fails the test here, while the message id is still returned for the caller
  // to compare.
  EXPECT_EQ(failure->ErrorType, "INVALID_ARGUMENT") << failure->MsgId;
  return failure->MsgId;
}

TEST(ParseDataFilterParamsTest, NoFilterReadsEverythingFromTheFirstSecond) {
  const HandleDataFilterParams params = Accepted(std::nullopt);
  EXPECT_EQ(params.Start, 0);
  EXPECT_EQ(params.End, kNoEnd);
  EXPECT_EQ(params.Offset, 0);
  EXPECT_FALSE(params.Ordered);
  EXPECT_TRUE(params.Cid.empty());
  EXPECT_TRUE(params.Metric.empty());
  EXPECT_TRUE(params.Types.empty());
  EXPECT_TRUE(params.Resources.empty());
  // The function never sets Limit, so this pins the default that callers replace with their own.
  EXPECT_EQ(params.Limit, 0);
}

TEST(ParseDataFilterParamsTest, CarriesTheFilterIntoTheQuery) {
  DataFilterSpec filter;
  filter.Start = 100;
  filter.End = 200;
  filter.Cid = "cpu.usage";
  filter.Metric = "cpu.*";
  // Not in alphabetical order, so the comparison below would notice if the types were sorted on
  // the way.
  filter.Types = std::vector<std::string>{"VM", "HOST"};
  filter.Resources = std::vector<std::string>{"type.VM=vm-1", "type.HOST.moid=host-9"};
  filter.Order = "true";
  const HandleDataFilterParams params = Accepted(filter);
  EXPECT_EQ(params.Start, 100);
  EXPECT_EQ(params.End, 200);
  EXPECT_EQ(params.Cid, "cpu.usage");
  EXPECT_EQ(params.Metric, "cpu.*");
  EXPECT_EQ(params.Types, (std::vector<std::string>{"VM", "HOST"}));
  // Each resource splits into type, id and a third part: "type.HOST.moid=host-9" gives HOST,
  // host-9 and moid, and "type.VM=vm-1" leaves the third part empty.
  EXPECT_EQ(params.Resources,
            (std::vector<pcommon::RsrcId>{{"VM", "vm-1", ""}, {"HOST", "host-9", "moid"}}));
  EXPECT_TRUE(params.Ordered);
  EXPECT_EQ(params.Offset, 0);
}

// Covers unset values next to their explicit equivalents: an End of 0 reads as no bound, and an
// empty order as unordered. The window from -10 to -5 shows that negative seconds pass as long as
// the start lies below the end.
TEST(ParseDataFilterParamsTest, TheWindowAndOrderTakeTheirDefaults) {
  struct Case {
    std::optional<int64_t> start, end;
    std::optional<std::string> order;
    int64_t wantStart, wantEnd;
    bool wantOrdered;
  };
  for (const Case& c : std::vector<Case>{
           {std::nullopt, std::nullopt, std::nullopt, 0, kNoEnd, false},
           {5, 0, "", 5, kNoEnd, false},
           {-10, -5, "false", -10, -5, false},
           {0, 1, "true", 0, 1, true},
       }) {
    DataFilterSpec filter;
    filter.Start = c.start;
    filter.End = c.end;
    filter.Order = c.order;
    const HandleDataFilterParams params = Accepted(filter);
    EXPECT_EQ(params.Start, c.wantStart);
    EXPECT_EQ(params.End, c.wantEnd);
    EXPECT_EQ(params.Ordered, c.wantOrdered);
  }
}

// Where a case breaks two rules, the expected id belongs to the earlier check, so swapping two
// checks in the code makes such a case fail.
TEST(ParseDataFilterParamsTest, RefusesInTheOrderOfItsChecks) {
  struct Case {
    const char* name;
    // Each case edits a fresh, empty filter, so whatever it leaves alone stays unset.
    std::function<void(DataFilterSpec&)> change;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"types twice",
       [](DataFilterSpec& f) {
         f.Types = std::vector<std::string>{"VM", "VM"};
       },
       "com.tuvora.peldor.filter_duplicate_types"},
      {"types twice before a bad window",
       [](DataFilterSpec& f) {
         // The equal entries are not neighbours, so a comparison of adjacent types alone would
         // miss them.
         f.Types = std::vector<std::string>{"HOST", "VM", "HOST"};
         f.Start = 10;
         f.End = 10;
       },
       "com.tuvora.peldor.filter_duplicate_types"},
      {"an empty window",
       [](DataFilterSpec& f) {
         f.Start = 10;
         f.End = 10;
       },
       "com.tuvora.peldor.data_points_invalid_time"},
      {"a window ending before it starts",
       [](DataFilterSpec& f) {
         f.Start = 10;
         f.End = 9;
         // The order is bad too, yet the window error is expected because that check runs first.
         f.Order = "yes";
       },
       "com.tuvora.peldor.data_points_invalid_time"},
      {"an end before the epoch with no start", [](DataFilterSpec& f) { f.End = -1; },
       "com.tuvora.peldor.data_points_invalid_time"},
      {"order yes", [](DataFilterSpec& f) { f.Order = "yes"; },
       "com.tuvora.peldor.data_points_invalid_order"},
      {"order TRUE before a bad resource",
       [](DataFilterSpec& f) {
         // The comparison is case-sensitive, so "TRUE" is refused although "true" is accepted.
         f.Order = "TRUE";
         f.Resources = std::vector<std::string>{"types.VM=x"};
       },
       "com.tuvora.peldor.data_points_invalid_order"},
      {"a malformed resource",
       [](DataFilterSpec& f) { f.Resources = std::vector<std::string>{"type.VM=a=b"}; },
       "com.tuvora.peldor.filter_invalid_resource"},
      {"a repeated resource before a bad page",
       [](DataFilterSpec& f) {
         // Both texts name the same resource: the trailing dot in "type.VM." adds only an empty
         // third part, so the second counts as a repeat of the first.
         f.Resources = std::vector<std::string>{"type.VM=vm-1", "type.VM.=vm-1"};
         f.Page = "x";
       },
       "com.tuvora.peldor.filter_duplicate_resource_ids"},
  };
  for (const Case& c : cases) {
    DataFilterSpec filter;
    c.change(filter);
    EXPECT_EQ(RefusalOf(filter), c.want) << c.name;
  }
}

// The last token holds 2^63, one more than a signed 64-bit number can take, so it has to fail as
// out of range and not wrap to a negative value.
TEST(ParseDataFilterParamsTest, AMalformedPageIsRefusedWithItsTextAndLogged) {
  for (const char* page : {"", "5", "0_5", "5_0", "-3_2", "1_2_3", "x_1", "1_x", "abc", "_", "1_-1",
                           "9223372036854775808_1"}) {
    // Created anew for each token, before the call, so the text read afterwards belongs to this
    // token's record.
    plogger::LogCapture log(Loggers());
    DataFilterSpec filter;
    filter.Page = page;
    auto got = ParseDataFilterParams(filter);
    ASSERT_TRUE(std::holds_alternative<common::DwixError>(got)) << '"' << page << '"';
    const auto& failure = std::get<common::DwixError>(got);
    EXPECT_EQ(failure.ErrorType, "INVALID_ARGUMENT");
    EXPECT_EQ(failure.MsgId, "com.tuvora.peldor.data_points_invalid_page");
    // The fatal form is needed here and for `text` below, since the lines after them dereference
    // the value.
    ASSERT_TRUE(failure.MapString);
    ASSERT_EQ(failure.MapString->size(), 1u);
    const auto* text = std::get_if<std::string>(&failure.MapString->at("page").value());
    ASSERT_NE(text, nullptr);
    // The refused text has to come back unchanged, even when it is empty.
    EXPECT_EQ(*text, page);
    const std::string logged = log.Text();
    EXPECT_NE(logged.find("parseDataPointsNextToken failed"), std::string::npos) << logged;
    EXPECT_NE(logged.find("\"page\": \"" + std::string(page) + "\""), std::string::npos) << logged;
  }
}

// A start later than the token's second is kept, while an earlier or unset one gives way to it:
// 1600000000 with "1700000000_5200" starts at 1700000000 and skips 5200 rows.
TEST(ParseDataFilterParamsTest, ATokenMovesTheStartOnlyForwardAndSetsTheOffset) {
  struct Case {
    std::optional<int64_t> start, end;
    const char* page;
    int64_t wantStart, wantOffset;
  };
  // In the last case the start moves to 1700000000, beyond the end of 1600000000, and is still
  // accepted because the window was checked before the token was read.
  for (const Case& c : std::vector<Case>{
           {std::nullopt, std::nullopt, "1700000000_3", 1700000000, 3},
           {1600000000, std::nullopt, "1700000000_5200", 1700000000, 5200},
           {1800000000, std::nullopt, "1700000000_1", 1800000000, 1},
           // A token past the end is no error: its page is empty.
           {std::nullopt, 1600000000, "1700000000_2", 1700000000, 2},
       }) {
    DataFilterSpec filter;
    filter.Start = c.start;
    filter.End = c.end;
    filter.Page = c.page;
    const HandleDataFilterParams params = Accepted(filter);
    EXPECT_EQ(params.Start, c.wantStart) << c.page;
    EXPECT_EQ(params.Offset, c.wantOffset) << c.page;
  }
}

// Pins which error wins: the number of parts is checked first, then the timestamp, then the
// offset. The second case shows that the largest 64-bit number is still a valid offset.
TEST(ParseDataPointsNextTokenTest, ReadsTheSecondAndOffsetOrSaysWhatIsWrong) {
  struct Case {
    const char* token;
    int64_t ts, offset;
    const char* err;
  };
  for (const Case& c : std::vector<Case>{
           {"1700000000_3", 1700000000, 3, ""},
           {"1_9223372036854775807", 1, INT64_MAX, ""},
           {"", 0, 0, "unexpected no of arguments in token"},
           {"5", 0, 0, "unexpected no of arguments in token"},
           {"1_2_3", 0, 0, "unexpected no of arguments in token"},
           {"0_5", 0, 0, "invalid timestamp"},
           {"-3_2", 0, 0, "invalid timestamp"},
           {"x_1", 0, 0, "invalid timestamp"},
           {"_1", 0, 0, "invalid timestamp"},
           {"5_0", 0, 0, "invalid offset"},
           {"1_x", 0, 0, "invalid offset"},
           {"1_", 0, 0, "invalid offset"},
       }) {
    auto [token, err] = parseDataPointsNextToken(c.token);
    // An empty expected text stands for success, so one comparison covers both accepted and
    // refused tokens.
    EXPECT_EQ(err ? err.Text() : "", c.err) << '"' << c.token << '"';
    if (!err) {
      EXPECT_EQ(token.ts, c.ts);
      EXPECT_EQ(token.offset, c.offset);
    }
  }
}

}  // namespace
}  // namespace peldor::dwix::util
