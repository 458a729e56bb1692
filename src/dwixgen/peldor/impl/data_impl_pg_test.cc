// The data-point query service over the stores of the test PostgreSQL: paging through samples
// in the store's order, inside a second and past rows without counter metadata.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "dwix/common/localized_error.h"
#include "dwixgen/peldor/impl/data_impl.h"
#include "dwixgen/peldor/impl/served_impls_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixruntime/provider/result_reading_test_util.h"
#include "testing/pg.h"
#include "testing/source_root.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::TextOf;
namespace storestest = dbs::storestest;

// An edition id no counter metadata has.
constexpr dbs::DbID kNoMetadata = 987654321;

// The parts of an answer the paging tests compare; `next` stays unset when the answer has no
// token.
struct Page {
  std::vector<std::string> rids;
  std::vector<double> values;
  std::optional<std::string> next;
};

// Each test gets one host, one counter with metadata and the service over loopback. Samples are
// stored by the test itself, relative to `base_`.
class DataPgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    rig_.emplace();
    // Emptied before the stores start; the lookup below counts on exactly one counter matching.
    storestest::ExecState("DELETE FROM provider; DELETE FROM counter");
    stores_ = rig_->StartMode();
    dbs::Provider host;
    host.RsrcId = {"HOST", "host-1", "moid"};
    ASSERT_FALSE(stores_.state->InsertProvider(host));
    StoreCounter(*stores_.state, host.Id, "cpu.usage", "cpu.usage.average", {"HOST"});
    auto [cidMids, err] = stores_.state->SelectCidMids("cpu.usage", "", {});
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(cidMids.size(), 1u);
    // The lookup is keyed by edition id, the id samples are stored under.
    edition_ = cidMids.begin()->first;
    dwix::common::InitLocalizer(::peldor::testing::SourceRoot() + "/resources/messages");
    served_ = ServeOverLoopback({NewDataApiInterface(
        std::make_shared<DataImpl>(std::make_shared<const dwix::common::Repository>(
            dwix::common::Repository{stores_.core, stores_.state, stores_.ts})))});
    // One hour ago, so samples laid a few minutes or less after it are still in the past.
    base_ = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count() -
            3600;
  }

  // Runs even when SetUp stopped early, in which case there may be no rig and nothing to delete.
  void TearDown() override {
    if (rig_) storestest::ExecState("DELETE FROM provider; DELETE FROM counter");
  }

  // Stores sample i (from 1) at base_ + seconds(i) on the address i with the value i, under the
  // edition of the stored counter or, for i in `without`, an edition without metadata.
  void StoreSamples(int count, const std::function<int64_t(int)>& seconds,
                    const std::vector<int>& without = {}) {
    // An edition without metadata makes the query drop the row from the page while the store still
    // reads it.
    auto editionOf = [&](int i) {
      return std::find(without.begin(), without.end(), i) == without.end() ? edition_ : kNoMetadata;
    };
    // The first and the last sample make the partitions the samples fall into; the rest go in
    // with one statement.
    for (int i : {1, count}) {
      // `count` must be at least 3: with 2 the statement below would have no rows to insert, and
      // with 1 the same sample would go in twice. A failed assertion leaves only this helper, not
      // the test.
      ASSERT_FALSE(stores_.ts->InsertDataPoint({i, editionOf(i), base_ + seconds(i), double(i)}));
    }
    std::string rows;
    for (int i = 2; i < count; ++i) {
      rows += (rows.empty() ? "" : ",") + std::string("(") + std::to_string(i) + "," +
              std::to_string(editionOf(i)) + ",to_timestamp(" + std::to_string(base_ + seconds(i)) +
              ")," + std::to_string(i) + ")";
    }
    storestest::ExecState("INSERT INTO stats_data (rsrcaddr,cntred,tstz,val) VALUES " + rows);
  }

  // Sends `base_` as the start with each call, also beside a page token. The second pages the
  // tests expect come about only because the token's second takes the place of that start.
  Page Query(std::optional<std::string> page) {
    std::string members = R"("start":{"OPTIONAL":)" + std::to_string(base_) + "}";
    if (page) members += R"(,"page":{"OPTIONAL":")" + *page + R"("})";
    auto reply = served_->Call(
        "com.tuvora.peldor.data", "query_data_points",
        OperationInput(OptionalStruct("filter", "com.tuvora.peldor.data.filter_spec", members)));
    // An ASSERT can't be used in a function that returns a value, so a failed call is recorded
    // here and the reading goes on.
    EXPECT_TRUE(reply.result.IsSuccess()) << reply.body.substr(0, 500);
    Page got;
    for (const auto& p : ItemsOf(FieldOf(reply.result.Output(), "data_points"))) {
      got.rids.push_back(TextOf(FieldOf(p, "rid")));
      got.values.push_back(
          dwixruntime::data::ValueAs<dwixruntime::data::DoubleValue>(FieldOf(p, "val"))->Value());
    }
    if (auto next = FieldOf(reply.result.Output(), "next")) got.next = TextOf(next);
    return got;
  }

  // Members are destroyed in reverse order, so the service goes first, then the stores, and the
  // rig last.
  std::optional<dataaccessmgr::mixedmode::mixedtest::Rig> rig_;
  dataaccessmgr::mixedmode::Stores stores_;
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served_;
  dbs::DbID edition_ = 0;
  int64_t base_ = 0;
};

// The ids `from` to `to`, both included, as the answer spells them. Samples count from 1, so the
// default `except` of 0 leaves none out.
std::vector<std::string> Rids(int from, int to, int except = 0) {
  std::vector<std::string> rids;
  for (int i = from; i <= to; ++i) {
    if (i != except) rids.push_back(std::to_string(i));
  }
  return rids;
}

TEST_F(DataPgTest, APageEndingInsideASecondIsFollowedByTheRestOfThatSecond) {
  // Samples 5198 to 5200 share the second T; the three after them lie one second later.
  const int64_t t = 100;
  // The first 5197 samples fill the seconds 0 to 51, a hundred to a second, well before T.
  StoreSamples(5203, [&](int i) -> int64_t {
    if (i <= 5197) return (i - 1) / 100;
    return i <= 5200 ? t : t + 1;
  });
  Page first = Query(std::nullopt);
  ASSERT_EQ(first.rids.size(), 5200u);
  EXPECT_EQ(first.rids, Rids(1, 5200));
  EXPECT_EQ(first.values.back(), 5200);
  ASSERT_TRUE(first.next);
  // Three rows of the page lie in its last second, so the next page starts at T and skips those
  // three. Without the skip, 5198 to 5200 would come twice; starting at T + 1 would happen to work
  // only if the page had ended with its second.
  EXPECT_EQ(*first.next, std::to_string(base_ + t) + "_3");
  Page second = Query(first.next);
  EXPECT_EQ(second.rids, Rids(5201, 5203));
  EXPECT_FALSE(second.next);
}

// Counting points instead of rows would fail in two ways: a page of 5199 points would look
// unfilled and get no token, and a dropped row in the last second would make the skip one too
// short.
TEST_F(DataPgTest, RowsWithoutCounterMetadataNeitherEndThePagingNorRepeatARow) {
  // One row of the first 5200 has no metadata: early on, or in the first page's last second.
  for (int dropped : {100, 5199}) {
    SCOPED_TRACE(dropped);
    // Both rounds share one fixture, so the rows of the first must go before the second stores its
    // own.
    storestest::ExecState("DELETE FROM stats_data");
    StoreSamples(5210, [](int i) -> int64_t { return (i - 1) / 100; }, {dropped});
    Page page = Query(std::nullopt);
    EXPECT_EQ(page.rids.size(), 5199u);
    ASSERT_TRUE(page.next);
    // Sample 5200 lies in second (5200 - 1) / 100 = 51, which began with sample 5101: 100 rows to
    // skip. With 5199 dropped the count is still 100; 99 would bring sample 5200 again.
    EXPECT_EQ(*page.next, std::to_string(base_ + 51) + "_100");
    std::vector<std::string> all = page.rids;
    int calls = 1;
    // The bound on calls ends the loop should a token fail to move the paging forward.
    while (page.next && calls < 10) {
      page = Query(page.next);
      ++calls;
      all.insert(all.end(), page.rids.begin(), page.rids.end());
    }
    EXPECT_EQ(calls, 2);
    // Each sample with metadata comes exactly once and in order across the page border.
    EXPECT_EQ(all, Rids(1, 5210, dropped));
  }
}

TEST_F(DataPgTest, ACounterWithoutMetadataIsAFilterErrorNotAnEmptyPage) {
  // Samples are there to be found, so the refusal below comes from the counter name alone.
  StoreSamples(3, [](int i) -> int64_t { return i; });
  auto reply =
      served_->Call("com.tuvora.peldor.data", "query_data_points",
                    OperationInput(OptionalStruct("filter", "com.tuvora.peldor.data.filter_spec",
                                                  R"("cid":{"OPTIONAL":"no.such.counter"})")));
  EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument);
  auto messages = MessagesOf(reply.result.Error());
  ASSERT_EQ(messages.size(), 1u) << reply.body;
  EXPECT_EQ(messages[0].id, "com.tuvora.peldor.data_points_invalid_counter_filter");

  // The counter that has metadata answers its samples, whatever the order asked for.
  auto found = served_->Call("com.tuvora.peldor.data", "query_data_points",
                             OperationInput(OptionalStruct(
                                 "filter", "com.tuvora.peldor.data.filter_spec",
                                 R"("cid":{"OPTIONAL":"cpu.usage"},"order":{"OPTIONAL":"true"})")));
  ASSERT_TRUE(found.result.IsSuccess()) << found.body;
  auto points = ItemsOf(FieldOf(found.result.Output(), "data_points"));
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(TextOf(FieldOf(points[0], "cid")), "cpu.usage");
  EXPECT_EQ(TextOf(FieldOf(points[0], "mid")), "1");
  // The third point is the latest sample, at address 3: the points still rise in time with "order"
  // set to true.
  EXPECT_EQ(TextOf(FieldOf(points[2], "rid")), "3");
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
