/*
 * Exercises the cache service through a loopback provider, then sends its records through a round
 * trip. Calls go from the fixture through the skeleton to a stub, which records the request it was
 * given and answers with an empty result and a preset error. Tests look at both ends: what the
 * stub recorded and what the reply or the log holds. The record cases at the end need no service;
 * they feed the shared round-trip suite.
 */
#include "dwixgen/peldor/cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dwixgen/peldor/record_round_trip_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace core = dwixruntime::core;
namespace std_errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;
using dwixruntime::provider::FieldOf;
using dwixruntime::provider::ItemsOf;
using dwixruntime::provider::MessagesOf;

constexpr std::string_view kCache = "com.tuvora.peldor.cache";

// Stands in for the real synchronisation, so whatever arrives in specs has already passed the
// skeleton's checks.
class StubCache final : public CacheProvider {
 public:
  base::Result<CacheSyncResult> Get(const CacheQuerySpec& spec,
                                    const core::ExecutionContextPtr&) override {
    specs.Add(spec);
    // An answer left at its default means success, and the reply then carries the empty result.
    return {CacheSyncResult(), answer};
  }

  base::Error answer;  // set before the calls
  Recorded<CacheQuerySpec> specs;
};

// Wraps the given members as the "spec" parameter under the record's wire name; the members are
// JSON text, so a test can leave one out or give it a wrong kind.
std::string SpecInput(std::string_view members) {
  return R"("spec":)" + Struct("com.tuvora.peldor.cache.query_spec", members);
}

class CacheTest : public ::testing::Test {
 protected:
  dwixruntime::provider::ProviderOverLoopback::Reply Call(std::string_view members) {
    return served->Call(kCache, "get", OperationInput(members));
  }

  // The stub must be declared before served, because members are initialised in order of
  // declaration and served is built from it. Tests keep this pointer to set the answer and read
  // the recorded requests.
  std::shared_ptr<StubCache> stub = std::make_shared<StubCache>();
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      ServeOverLoopback({NewCacheApiInterface(stub)});
};

// The three inputs lack the end, lack the start, and give a boolean as the start.
TEST_F(CacheTest, ASpecWithoutAnEpochOrOfTheWrongKindIsInvalidInput) {
  for (std::string_view members :
       {R"("start_epoch":1)", R"("end_epoch":1)", R"("start_epoch":true,"end_epoch":2)"}) {
    // A new capture for each input keeps the count at one per call instead of adding up over the
    // loop.
    LogCapture captured;
    auto reply = Call(SpecInput(members));
    EXPECT_EQ(ErrorName(reply.result), error_ids::kInvalidArgument) << members;
    EXPECT_FALSE(MessagesOf(reply.result.Error()).empty()) << members;
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid input"), 1) << members;
  }
  // Input of the wrong shape is refused before the provider, so nothing was recorded.
  EXPECT_TRUE(stub->specs.All().empty());
}

// Values are not judged: an empty window, one that ends before it starts (9 to 3) and a negative
// start all pass.
TEST_F(CacheTest, EpochsAndPagesReachTheProviderUnchanged) {
  for (std::string_view members : {R"("start_epoch":0,"end_epoch":0)",
                                   R"("start_epoch":9,"end_epoch":3,"page":{"OPTIONAL":null})",
                                   R"("start_epoch":-5,"end_epoch":7,"page":{"OPTIONAL":""})"}) {
    auto reply = Call(SpecInput(members));
    ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  }
  auto specs = stub->specs.All();
  ASSERT_EQ(specs.size(), 3u);
  EXPECT_EQ(specs[0].StartEpoch, 0);
  EXPECT_EQ(specs[0].EndEpoch, 0);
  // A page left out and a page sent as {"OPTIONAL":null} both arrive as nullopt, while
  // {"OPTIONAL":""} arrives as a set, empty text. A provider can thus tell an empty token from
  // none.
  EXPECT_EQ(specs[0].Page, std::nullopt);
  EXPECT_EQ(specs[1].StartEpoch, 9);
  EXPECT_EQ(specs[1].EndEpoch, 3);
  EXPECT_EQ(specs[1].Page, std::nullopt);
  EXPECT_EQ(specs[2].StartEpoch, -5);
  EXPECT_EQ(specs[2].Page, std::optional<std::string>(""));
}

// Lists are written even when empty, whereas an unset optional gives no value to find, so a client
// can read the three lists without testing for them.
TEST_F(CacheTest, AnEmptyAnswerIsThreeEmptyListsAndNoNext) {
  auto reply = Call(SpecInput(R"("start_epoch":1,"end_epoch":2)"));
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  for (std::string_view field : {"created_acq_specs", "updated_acq_specs", "deleted_acq_specs"}) {
    auto list = FieldOf(reply.result.Output(), field);
    ASSERT_NE(list, nullptr) << field;
    EXPECT_EQ(list->Type(), dwixruntime::data::LIST) << field;
    EXPECT_TRUE(ItemsOf(list).empty()) << field;
  }
  EXPECT_EQ(FieldOf(reply.result.Output(), "next"), nullptr) << reply.body;
}

// "get" does not declare not_found, so the caller gets an internal server error without messages,
// and what really happened shows only as a log entry.
TEST_F(CacheTest, AnUndeclaredErrorIsAnInternalServerError) {
  std_errors::NotFound notFound;
  notFound.Messages = std::vector<dwixlib::dwix::std_::LocalizableMessage>{};
  stub->answer = std_errors::ToError(notFound);
  LogCapture captured;
  auto reply = Call(SpecInput(R"("start_epoch":1,"end_epoch":2)"));
  EXPECT_EQ(ErrorName(reply.result), error_ids::kInternalServerError);
  EXPECT_TRUE(MessagesOf(reply.result.Error()).empty());
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1);
}

// Membership is exact: case and a leading space count. It is a test a caller may make; the
// bindings themselves let other texts through.
TEST(CacheStatusEnumTest, MembershipIsExactlyTheFourValues) {
  for (std::string_view text : {"ENABLED", "DISABLED", "EXPIRED", "INVALID"}) {
    EXPECT_TRUE(CacheStatusEnum::CacheStatusEnum_(text)) << text;
  }
  for (std::string_view text : {"Enabled", "", "PAUSED", " INVALID"}) {
    EXPECT_FALSE(CacheStatusEnum::CacheStatusEnum_(text)) << '"' << text << '"';
  }
}

CacheCounterSpec BothCounters() {
  CacheCounterSpec c;
  // The optional must hold a value before its member is set through the arrow.
  c.CidMid.emplace();
  c.CidMid->Cid = "mem.used";
  c.SetId = "set-2";
  return c;
}

// Every optional is set here, so the round trip covers each field; the defaulted record covers the
// unset side.
CacheAcqSpec FullSpec() {
  CacheAcqSpec r;
  r.Id = "internal-1";
  r.Counters = BothCounters();
  RsrcId host;
  host.IdValue = "host-3";
  host.Predicate = QueryPredicateEnum("ALL");
  r.Resources = {host};
  r.Endpoints = std::vector<std::string>{"ep-1"};
  r.Interval = 60;
  r.Expiration = 1800000000;
  r.Status = CacheStatusEnum("DISABLED");
  // Set but empty, which must come back as an empty text and not as unset.
  r.StatusReason = "";
  r.Memo_ = "tuvora-qel-internal;x";
  return r;
}

std::vector<RecordCase> CacheRecords() {
  return {
      Case("CacheQuerySpec_set",
           [] {
             // The start lies after the end and the page is empty, as neither is checked by the
             // bindings.
             CacheQuerySpec r;
             r.StartEpoch = 10;
             r.EndEpoch = 5;
             r.Page = "";
             return r;
           }()),
      Case("CacheQuerySpec_unset", CacheQuerySpec()),
      Case("CacheSyncResult_set",
           [] {
             CacheSyncResult r;
             r.CreatedAcqSpecs = {FullSpec()};
             // A bare record next to a full one shows that unset optionals in one element do not
             // affect its neighbour.
             r.UpdatedAcqSpecs = {CacheAcqSpec(), FullSpec()};
             r.DeletedAcqSpecs = {"internal-0"};
             r.Next = "p2";
             return r;
           }()),
      Case("CacheSyncResult_unset", CacheSyncResult()),
      Case("CacheAcqSpec_set", FullSpec()),
      // An empty status and no memo, with no counters chosen.
      Case("CacheAcqSpec_unset", CacheAcqSpec()),
      Case("CacheCounterSpec_set", BothCounters()),
      Case("CacheCounterSpec_unset", CacheCounterSpec()),
  };
}

// The case name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cache, RecordRoundTripTest, ::testing::ValuesIn(CacheRecords()),
                         [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace peldor::dwixgen::peldor
