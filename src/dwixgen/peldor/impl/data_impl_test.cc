// The data-point query service over a scripted store, over the cache-only stores and with
// filters it refuses. The store's own paging is tested against PostgreSQL (data_impl_pg_test).
#include "dwixgen/peldor/impl/data_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccessmgr/cachemode/cache_mode.h"
#include "dwix/common/localized_error.h"
#include "dwix/util/logger.h"
#include "dwixgen/peldor/impl/logger.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixruntime/provider/result_reading_test_util.h"
#include "plogger/log_capture.h"
#include "testing/failing_data_access.h"
#include "testing/source_root.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dbs::DbID;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;

constexpr std::string_view kData = "com.tuvora.peldor.data";

// One stored sample, with its fields in the order the visitor takes them.
struct Row {
  DbID addr;
  DbID edition;
  int64_t ts;
  double val;
};

// A store of rows in (time, address, edition) order that pages them by offset and limit from a
// start second on; edition 99 has no counter metadata.
class RowStore final : public dataaccesstest::FailingDataAccess {
 public:
  // Edition 3 answers "c3" with the number 30, so a test can tell from a point which edition it
  // came from. A failed lookup is what gets a row dropped from the page.
  base::Result<dbs::CidMid> GetCidMidById(DbID id) override {
    if (id == 99) return {{}, base::Error::New("sql: no rows in result set")};
    return {{statsprovider::CID("c" + std::to_string(id)), id * 10}, {}};
  }
  // Only start, offset and limit count here; order, addresses, editions and end are ignored. Reads
  // that aren't overridden keep the failing behaviour of the base class.
  base::Error GetDataPage(bool, const std::vector<int64_t>&, const std::vector<DbID>&,
                          int64_t start, int64_t, int64_t offset, int limit,
                          const dataaccess::DataPointVisitor& visit) override {
    // Noted before any row is read, so a test can see both whether the store was asked for samples
    // and from which second.
    starts.push_back(start);
    int64_t skipped = 0;
    int delivered = 0;
    for (const Row& r : rows) {
      if (r.ts < start) continue;
      // Only rows at or after `start` use up the offset. With start 102 and offset 3, a row at 101
      // costs nothing and three rows at 102 are passed over.
      if (skipped++ < offset) continue;
      // Stops at the row after the limit, so at most `limit` rows are visited. Rows without
      // metadata are visited and counted like the others.
      if (delivered++ == limit) break;
      visit(r.addr, r.edition, r.ts, r.val);
    }
    return {};
  }

  // Must be filled in (time, address, edition) order, since the store doesn't sort them.
  std::vector<Row> rows;
  std::vector<int64_t> starts;
};

// "rid/ts" of each point of a page.
std::vector<std::string> Points(const dwixruntime::data::DataValuePtr& out) {
  std::vector<std::string> points;
  for (const auto& p : ItemsOf(FieldOf(out, "data_points"))) {
    points.push_back(
        TextOf(FieldOf(p, "rid")) + "/" +
        std::to_string(dwixruntime::data::ValueAs<dwixruntime::data::IntegerValue>(FieldOf(p, "ts"))
                           ->Value()));
  }
  return points;
}

// A filter with nothing but a page token, which is put into the JSON text unescaped.
std::string PageFilter(std::string_view page) {
  return OptionalStruct("filter", "com.tuvora.peldor.data.filter_spec",
                        R"("page":{"OPTIONAL":")" + std::string(page) + R"("})");
}

class DataImplTest : public ::testing::Test {
 protected:
  // The service over `store` with pages of `pageSize` rows.
  void Serve(std::shared_ptr<dataaccess::DataAccessInterface> store, int pageSize) {
    dwix::common::InitLocalizer(::peldor::testing::SourceRoot() + "/resources/messages");
    // One store plays all three parts, so counter metadata and samples both come from it.
    auto repo = std::make_shared<const dwix::common::Repository>(
        dwix::common::Repository{store, store, store});
    served_ = ServeOverLoopback(
        {NewDataApiInterface(std::make_shared<DataImpl>(std::move(repo), pageSize))});
  }

  // Serve must have run before. Without `members` the operation is called with no filter at all.
  dwixruntime::provider::ProviderOverLoopback::Reply Query(std::string_view members = "") {
    return served_->Call(kData, "query_data_points", OperationInput(members));
  }

  // Shared with the service, so a test can set its rows beforehand and read its `starts`
  // afterwards.
  std::shared_ptr<RowStore> store_ = std::make_shared<RowStore>();
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served_;
};

TEST_F(DataImplTest, EachPointCarriesItsCounterEditionAddressTimeAndValue) {
  store_->rows = {{12, 3, 1700000000, 1.5}, {13, 4, 1700000001, -2}};
  Serve(store_, 4);
  auto reply = Query();
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  auto points = ItemsOf(FieldOf(reply.result.Output(), "data_points"));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(TextOf(FieldOf(points[0], "cid")), "c3");
  EXPECT_EQ(TextOf(FieldOf(points[0], "mid")), "30");
  EXPECT_EQ(TextOf(FieldOf(points[0], "rid")), "12");
  EXPECT_EQ(Points(reply.result.Output()),
            (std::vector<std::string>{"12/1700000000", "13/1700000001"}));
  // Two rows don't fill a page of four, so there is no next page.
  EXPECT_EQ(FieldOf(reply.result.Output(), "next"), nullptr);
}

TEST_F(DataImplTest, AFullPageEndingInsideASecondContinuesThereAfterItsRows) {
  // Four rows a page; the page's last three rows share the second 102.
  store_->rows = {{1, 1, 101, 0}, {1, 1, 102, 0}, {2, 1, 102, 0},
                  {3, 1, 102, 0}, {4, 1, 102, 0}, {1, 1, 103, 0}};
  Serve(store_, 4);
  auto first = Query(OptionalStruct("filter", "com.tuvora.peldor.data.filter_spec",
                                    R"("start":{"OPTIONAL":100})"));
  ASSERT_TRUE(first.result.IsSuccess()) << first.body;
  EXPECT_EQ(Points(first.result.Output()),
            (std::vector<std::string>{"1/101", "1/102", "2/102", "3/102"}));
  // The page holds the seconds 101, 102, 102, 102: the last second is 102 and three of its rows
  // are already delivered.
  EXPECT_EQ(TextOf(FieldOf(first.result.Output(), "next")), "102_3");
  auto second = Query(PageFilter("102_3"));
  ASSERT_TRUE(second.result.IsSuccess()) << second.body;
  EXPECT_EQ(Points(second.result.Output()), (std::vector<std::string>{"4/102", "1/103"}));
  EXPECT_EQ(FieldOf(second.result.Output(), "next"), nullptr);
  // Each query read the store once, the second one from the token's second rather than from 100.
  EXPECT_EQ(store_->starts, (std::vector<int64_t>{100, 102}));
}

// Nine rows share second 500. The token "500_4" passes over addresses 1 to 4 and the page takes 5
// to 8, so the next offset is 4 + 4 = 8. Counting only the page's own rows would give "500_4"
// again, and the paging would never get past this page.
TEST_F(DataImplTest, APageWhollyInItsStartSecondAddsItsSizeToTheOffset) {
  for (DbID addr = 1; addr <= 9; ++addr) store_->rows.push_back({addr, 1, 500, 0});
  Serve(store_, 4);
  auto reply = Query(PageFilter("500_4"));
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  EXPECT_EQ(Points(reply.result.Output()),
            (std::vector<std::string>{"5/500", "6/500", "7/500", "8/500"}));
  EXPECT_EQ(TextOf(FieldOf(reply.result.Output(), "next")), "500_8");
}

TEST_F(DataImplTest, RowsDroppedForWantOfMetadataStillCountTowardsThePage) {
  // The dropped row is the last of the page, in the page's last second.
  store_->rows = {{1, 1, 101, 0}, {1, 1, 102, 0}, {2, 1, 102, 0}, {3, 99, 102, 0}, {4, 1, 102, 0}};
  Serve(store_, 4);
  auto first = Query();
  ASSERT_TRUE(first.result.IsSuccess()) << first.body;
  // Four rows were read but only three points are left, as the row of edition 99 has no metadata.
  EXPECT_EQ(Points(first.result.Output()), (std::vector<std::string>{"1/101", "1/102", "2/102"}));
  // The dropped row is one of the three counted at 102. A count of 2 would make the next page
  // begin with that row again, and judging fullness by points would give no token and lose address
  // 4.
  EXPECT_EQ(TextOf(FieldOf(first.result.Output(), "next")), "102_3");
  auto second = Query(PageFilter("102_3"));
  ASSERT_TRUE(second.result.IsSuccess()) << second.body;
  EXPECT_EQ(Points(second.result.Output()), (std::vector<std::string>{"4/102"}));
  EXPECT_EQ(FieldOf(second.result.Output(), "next"), nullptr);
}

// Runs refusals from the filter parser and one failure from the store through the same checks:
// error name, a single message with the expected id, and the log line.
TEST_F(DataImplTest, RefusalsAreLocalizedAndLogged) {
  // `error` is the last part of the error's name and also picks the log text expected for the
  // case.
  struct Case {
    std::string members;
    std::string error, msgId;
  };
  const std::string filter = "com.tuvora.peldor.data.filter_spec";
  const std::vector<Case> cases = {
      {PageFilter("5"), "invalid_argument", "com.tuvora.peldor.data_points_invalid_page"},
      {OptionalStruct("filter", filter, R"("order":{"OPTIONAL":"yes"})"), "invalid_argument",
       "com.tuvora.peldor.data_points_invalid_order"},
      {OptionalStruct("filter", filter, R"("start":{"OPTIONAL":10},"end":{"OPTIONAL":10})"),
       "invalid_argument", "com.tuvora.peldor.data_points_invalid_time"},
      {OptionalStruct("filter", filter, R"("types":{"OPTIONAL":["VM","VM"]})"), "invalid_argument",
       "com.tuvora.peldor.filter_duplicate_types"},
      {OptionalStruct("filter", filter, R"("resources":{"OPTIONAL":["type.VM=a=b"]})"),
       "invalid_argument", "com.tuvora.peldor.filter_invalid_resource"},
      // A store that fails every read.
      {OptionalStruct("filter", filter, R"("cid":{"OPTIONAL":"cpu"})"), "error",
       "com.tuvora.peldor.data_points_query_failed"},
  };
  Serve(store_, 4);
  for (const Case& c : cases) {
    // A new capture for each case, so a line logged by an earlier case can't satisfy the check.
    plogger::LogCapture implLog(Loggers());
    auto reply = Query(c.members);
    ASSERT_FALSE(reply.result.IsSuccess()) << c.msgId;
    EXPECT_EQ(ErrorName(reply.result), "com.tuvora.dwix.std.errors." + c.error) << c.msgId;
    auto messages = MessagesOf(reply.result.Error());
    ASSERT_EQ(messages.size(), 1u) << reply.body;
    EXPECT_EQ(messages[0].id, c.msgId);
    // The default message must be readable text, not a message id passed through.
    EXPECT_EQ(messages[0].defaultMessage.find("com.tuvora"), std::string::npos)
        << messages[0].defaultMessage;
    const std::string logged = implLog.Text();
    EXPECT_NE(logged.find(c.error == "error" ? "Could not retrieve Data points from database : "
                                             : "Filter-Params validation failed : "),
              std::string::npos)
        << logged;
  }
  // No case got as far as reading samples: the refused filters stop at parsing, and the last case
  // fails on its counter filter before a page is asked for.
  EXPECT_TRUE(store_->starts.empty());
}

TEST_F(DataImplTest, AMalformedPageIsNamedInTheAnswer) {
  Serve(store_, 4);
  // In turn: no separator, a negative second, a second that isn't a number, a row count that isn't
  // one, and neither number nor separator.
  for (std::string_view page : {"5", "-3_2", "x_1", "1_x", "abc"}) {
    auto reply = Query(PageFilter(page));
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << page;
    auto messages = MessagesOf(reply.result.Error());
    ASSERT_EQ(messages.size(), 1u) << reply.body;
    EXPECT_EQ(messages[0].id, "com.tuvora.peldor.data_points_invalid_page");
    // The answer repeats the token just as it was sent, so the caller can see which value was
    // refused.
    EXPECT_EQ(messages[0].defaultMessage, "The page token " + std::string(page) + " is not valid.");
  }
}

// The service is the same as over a database; only the stores behind it differ. The refusal comes
// from the read itself, as the query has no filter that could be invalid.
TEST(DataImplCacheOnlyTest, TheCacheHoldsNoSamplesSoAQueryFails) {
  // Gives each run within the process its own database name prefix, "data-impl1-" and then
  // "data-impl2-", so a repeated test doesn't meet the cache of an earlier run.
  static std::atomic<int> made{0};
  cache::Options options;
  options.dbNamePrefix = "data-impl" + std::to_string(++made) + "-";
  dataaccessmgr::cachemode::Stores stores =
      dataaccessmgr::cachemode::Start(base::Context::Background(), "OrlakAgentPlatform", options);
  dwix::common::InitLocalizer(::peldor::testing::SourceRoot() + "/resources/messages");
  auto served = ServeOverLoopback({NewDataApiInterface(
      std::make_shared<DataImpl>(std::make_shared<const dwix::common::Repository>(
          dwix::common::Repository{stores.core, stores.state, stores.ts})))});
  // Begins after the stores have started, so the text checked below comes from the query.
  plogger::LogCapture implLog(Loggers());
  auto reply = served->Call(kData, "query_data_points", OperationInput());
  EXPECT_EQ(ErrorName(reply.result), "com.tuvora.dwix.std.errors.error");
  auto messages = MessagesOf(reply.result.Error());
  ASSERT_EQ(messages.size(), 1u) << reply.body;
  EXPECT_EQ(messages[0].id, "com.tuvora.peldor.data_points_query_failed");
  // The cause is found in the log, while the caller gets just the general query failure.
  EXPECT_NE(implLog.Text().find("Unsupported"), std::string::npos) << implLog.Text();
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
