/*
 * Runs GetDbsAcqSpec on requests that differ from a passing one in the members under test. Build
 * supplies a scripted spec manager and a fake client manager that knows the given endpoints, and
 * returns the result together with the owner names used in lookups. One table covers the refusals
 * with their message ids and arguments, and another test covers the values just inside each limit.
 * The rest check the stored spec that comes out and how endpoint ids are treated with the feature
 * switch off and on.
 */
#include "dwix/util/acq_spec_request.h"

#include <gtest/gtest.h>

#include <variant>

#include "acqspecmgr/validation.h"
#include "dwix/util/fake_managers_test_util.h"
#include "testing/feature_switches.h"

namespace peldor::dwix::util {
namespace {

using dwixgen::peldor::AcqSpecsCounterSpec;
using dwixgen::peldor::RsrcId;
using testutil::FakeClientManager;
using testutil::ScriptedAcqSpecManager;

// Leaves predicate and scheme absent unless given, so a case can tell a missing member from an
// empty one: passing "" as scheme is refused, while leaving it out is not.
RsrcId Rsrc(std::string type, std::string id, std::optional<std::string> predicate = std::nullopt,
            std::optional<std::string> scheme = std::nullopt) {
  RsrcId r;
  r.Type_ = std::move(type);
  r.IdValue = std::move(id);
  if (predicate) r.Predicate = dwixgen::peldor::QueryPredicateEnum(*predicate);
  r.Scheme = std::move(scheme);
  return r;
}

// The mid is optional for the same reason: without one the spec has no mid, while "" is refused as
// invalid.
AcqSpecsCounterSpec Cid(std::string cid, std::optional<std::string> mid = std::nullopt) {
  AcqSpecsCounterSpec c;
  c.CidMid.emplace();
  c.CidMid->Cid = std::move(cid);
  c.CidMid->Mid = std::move(mid);
  return c;
}

// Leaves CidMid absent, so the request names a counter set and nothing else.
AcqSpecsCounterSpec Set(std::string id) {
  AcqSpecsCounterSpec c;
  c.SetId = std::move(id);
  return c;
}

// A request that passes every check; each case changes one member.
struct Request {
  std::optional<AcqSpecsCounterSpec> counters = Cid("cpu.usage");
  std::vector<RsrcId> resources{Rsrc("HOST", "h1")};
  std::optional<int64_t> interval{};
  std::optional<int64_t> expiration{};
  std::optional<std::string> memo{};
  std::vector<std::string> endpoints{};
};

// Pairs the result with the owner names seen by the fake client manager. An empty list proves that
// no lookup took place.
struct Built {
  DbsAcqSpecResult result;
  std::vector<std::string> lookups;
};

// Uses fresh fakes for each call, so lookups from one case cannot show up in another. Without a
// second argument no endpoint exists.
Built Build(const Request& r, std::set<std::string> presentEndpoints = {}) {
  ScriptedAcqSpecManager manager;
  FakeClientManager clients(std::move(presentEndpoints));
  // The request passed here holds pointers, spans and a view into r, so r has to live until the
  // call returns. A missing counter spec is passed as a null pointer, as the service would do for
  // an update without one.
  DbsAcqSpecResult result = GetDbsAcqSpec(manager, clients,
                                          {.Counters = r.counters ? &*r.counters : nullptr,
                                           .Resources = r.resources,
                                           .Interval = r.interval,
                                           .Expiration = r.expiration,
                                           .Memo = r.memo,
                                           .Endpoints = r.endpoints});
  return {std::move(result), clients.Owners()};
}

// An argument as text: integers in decimal.
std::string Arg(const common::DwixError& e, const std::string& name) {
  // The marker lets a missing argument fail as a plain text comparison instead of throwing from
  // the lookup.
  if (!e.MapString || !e.MapString->contains(name)) return "<absent>";
  const auto& value = e.MapString->at(name).value();
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  // The prefix keeps the integer 9 apart from the text "9", so a case also fixes the type of the
  // argument.
  if (const auto* n = std::get_if<int64_t>(&value)) return "int:" + std::to_string(*n);
  return "<other>";
}

// One refusal: the request, the message id without its prefix, and the expected arguments. Empty
// args mean that the error must not carry an argument map.
struct RefusedCase {
  const char* name;
  Request request;
  std::string msgId;  // after "com.tuvora.peldor."
  std::map<std::string, std::string> args;
};

TEST(GetDbsAcqSpecTest, RefusesTheFirstRuleARequestBreaks) {
  const std::string memo1001(1001, 'm');
  std::string memo501e;
  // Each letter takes two bytes in UTF-8, so 501 of them make 1002 bytes. This case would pass if
  // the limit counted letters.
  for (int i = 0; i < 501; ++i) memo501e += "é";
  Request noCounters;
  noCounters.counters.reset();
  // One second back is enough for a refusal, and the clock moving on during the test cannot make
  // it valid again.
  const int64_t past = testutil::NowSecs() - 1;

  // Each entry breaks one rule, or several where the order of checks matters. The interval cases
  // cover both bounds and the divisor rule: 25 and 45 lie within 10 to 60 but do not divide 60,
  // while -10 does divide it and is stopped by the lower bound.
  const RefusedCase cases[] = {
      {"no counters", noCounters, "acq_specs_empty_counter_spec", {}},
      {"neither cid nor set",
       {.counters = AcqSpecsCounterSpec{}},
       "acq_specs_invalid_counter_spec",
       {}},
      {"an empty cid", {.counters = Cid("")}, "acq_specs_invalid_counter_spec", {}},
      {"cid and set",
       {.counters =
            [] {
              auto c = Cid("c");
              // Both choices are now filled, which is refused just like having neither.
              c.SetId = "3";
              return c;
            }()},
       "acq_specs_invalid_counter_spec",
       {}},
      {"expiration past the latest",
       {.expiration = 100'000'000'001},
       "acq_specs_invalid_expiration",
       {{"expiration", "int:100000000001"}}},
      {"expiration a second ago",
       {.expiration = past},
       "acq_specs_invalid_expiration",
       {{"expiration", "int:" + std::to_string(past)}}},
      {"interval 0", {.interval = 0}, "acq_specs_invalid_interval", {{"interval", "int:0"}}},
      {"interval 9", {.interval = 9}, "acq_specs_invalid_interval", {{"interval", "int:9"}}},
      {"interval 25", {.interval = 25}, "acq_specs_invalid_interval", {{"interval", "int:25"}}},
      {"interval 45", {.interval = 45}, "acq_specs_invalid_interval", {{"interval", "int:45"}}},
      {"interval 61", {.interval = 61}, "acq_specs_invalid_interval", {{"interval", "int:61"}}},
      {"interval -10", {.interval = -10}, "acq_specs_invalid_interval", {{"interval", "int:-10"}}},
      {"memo of 1001 bytes", {.memo = memo1001}, "acq_specs_invalid_memo", {{"memo", memo1001}}},
      {"memo of 501 two-byte letters",
       {.memo = memo501e},
       "acq_specs_invalid_memo",
       {{"memo", memo501e}}},
      {"a key",
       {.resources = {[] {
          auto r = Rsrc("HOST", "h1");
          // A resource key that is not empty is refused before the type or id is looked at.
          r.Key = "k";
          return r;
        }()}},
       "acq_specs_not_empty_resource_key",
       {}},
      {"no type", {.resources = {RsrcId{}}}, "acq_specs_empty_resource_type", {}},
      {"lower-case type",
       {.resources = {Rsrc("vm", "vm-1")}},
       "acq_specs_invalid_resource_type",
       {{"rsrcType", "vm"}}},
      {"lower-case predicate",
       {.resources = {Rsrc("HOST", "h1", "all")}},
       "acq_specs_unsupported_resource_predicate",
       {{"predicate", "all"}}},
      {"no id value", {.resources = {Rsrc("HOST", "")}}, "acq_specs_empty_resource_id_value", {}},
      {"HOST with ALL",
       {.resources = {Rsrc("HOST", "", "ALL")}},
       "acq_specs_unsupported_resource_type_predicate_combo",
       {{"rsrcType", "HOST"}, {"predicate", "ALL"}}},
      {"DVS with ALL",
       {.resources = {Rsrc("HOST", "h1"), Rsrc("DVS", "", "ALL")}},
       "acq_specs_unsupported_resource_type_predicate_combo",
       {{"rsrcType", "DVS"}, {"predicate", "ALL"}}},
      {"empty scheme",
       {.resources = {Rsrc("HOST", "h1", std::nullopt, "")}},
       "acq_specs_empty_resource_scheme",
       {}},
      {"a later resource's fault wins over a duplicate",
       {.resources = {Rsrc("HOST", "h1"), Rsrc("HOST", "h2"), Rsrc("x", "y")}},
       "acq_specs_invalid_resource_type",
       {{"rsrcType", "x"}}},
      {"two hosts",
       {.resources = {Rsrc("HOST", "h1"), Rsrc("HOST", "h2")}},
       "acq_specs_duplicate_resource_type",
       {}},
      {"host and vm",
       {.resources = {Rsrc("HOST", "h1"), Rsrc("VM", "vm-1")}},
       "acq_specs_invalid_resource_multiple_fcr",
       {}},
      {"no resources", {.resources = {}}, "acq_specs_invalid_resource_no_fcr", {}},
      {"all the vms alone",
       {.resources = {Rsrc("VM", "", "ALL")}},
       "acq_specs_invalid_resource_no_fcr",
       {}},
      {"set id -4", {.counters = Set("-4")}, "acq_specs_invalid_set_id", {{"id", "-4"}}},
      {"set id 0", {.counters = Set("0")}, "acq_specs_invalid_set_id", {{"id", "0"}}},
      {"empty set id beside a cid",
       {.counters =
            [] {
              auto c = Cid("c");
              // The empty set id does not count as a second choice, so the request passes the
              // first counter check and fails later, when the set id is parsed. That is why this
              // case expects a different message from the one with cid and set.
              c.SetId = "";
              return c;
            }()},
       "acq_specs_invalid_set_id",
       {{"id", ""}}},
      {"empty mid", {.counters = Cid("c", "")}, "acq_specs_invalid_mid", {}},
      {"mid not a number", {.counters = Cid("c", "1x")}, "acq_specs_invalid_mid", {}},
  };
  for (const RefusedCase& c : cases) {
    const Built built = Build(c.request);
    // Stops the test if there is no failure, because the next line dereferences it.
    ASSERT_TRUE(built.result.Failure) << c.name;
    const common::DwixError& e = *built.result.Failure;
    EXPECT_EQ(e.ErrorType, "INVALID_ARGUMENT") << c.name;
    EXPECT_EQ(e.MsgId, "com.tuvora.peldor." + c.msgId) << c.name;
    for (const auto& [name, want] : c.args) EXPECT_EQ(Arg(e, name), want) << c.name << " " << name;
    // Compares presence both ways, so an error with unexpected arguments fails as well as one that
    // lacks them.
    EXPECT_EQ(e.MapString.has_value(), !c.args.empty()) << c.name;
  }
}

// The counterpart of the refusals: values at or just inside the limits, which a check that is off
// by one would turn away.
TEST(GetDbsAcqSpecTest, AcceptsTheBoundariesOfEachRule) {
  std::string memo500e;
  // Makes exactly 1000 bytes out of 500 letters, the largest memo accepted.
  for (int i = 0; i < 500; ++i) memo500e += "é";
  std::vector<Request> passing;
  // These are the divisors of 60 from 10 upward, so the list holds each interval the rule allows
  // in that range.
  for (int64_t interval : {10, 12, 15, 20, 30, 60}) passing.push_back({.interval = interval});
  // An expiration of 0 lies in the past, yet it passes because it asks for the default.
  passing.push_back({.expiration = 0});
  passing.push_back({.expiration = acqspecmgr::maxExprTimeSec});
  passing.push_back({.memo = std::string(1000, 'm')});
  passing.push_back({.memo = memo500e});
  passing.push_back({.resources = {[] {
                       auto r = Rsrc("HOST", "h1");
                       // A key that is present but empty counts as no key.
                       r.Key = "";
                       return r;
                     }()}});
  // The ALL entry is not counted among the FCR resources, so HOST "h1" stays the single one and
  // the group passes.
  passing.push_back({.resources = {Rsrc("HOST", "h1"), Rsrc("VM", "", "ALL")}});
  passing.push_back({.resources = {Rsrc("HOST", "h1"), Rsrc("CLUSTER", "", "ALL")}});
  passing.push_back({.counters = Set("7")});
  for (size_t i = 0; i < passing.size(); ++i) {
    const Built built = Build(passing[i]);
    // The message after the check is evaluated only when the check fails, which is when Failure
    // holds a value to read.
    EXPECT_FALSE(built.result.Failure) << i << " " << built.result.Failure->MsgId;
  }
}

TEST(GetDbsAcqSpecTest, BuildsTheStoredSpecOnTheManagersDefaults) {
  // Mixes given and omitted members: the mid is negative, the interval and expiration are left to
  // the defaults, and each resource exercises a different way of filling in scheme and predicate.
  Request r{.counters = Cid("cpu.usage", "-1"),
            .resources = {Rsrc("HOST", "h1"), Rsrc("VM", "vm-1", "ALL", "uuid"),
                          Rsrc("CLUSTER", "c1", "")},
            .memo = "note"};
  r.resources[0].Key = "";
  // Taken before the build, so the default expiration cannot be earlier than this second plus the
  // default duration. An exact comparison would fail if the second changed in between.
  const int64_t before = testutil::NowSecs();
  const Built built = Build(r);
  ASSERT_FALSE(built.result.Failure) << built.result.Failure->MsgId;
  const dbs::AcqSpec& spec = built.result.Spec;
  EXPECT_EQ(spec.Counters.Cidmid, (dbs::AcqSpecCidMid{"cpu.usage", -1, true}));
  EXPECT_EQ(spec.Counters.CounterSet, 0);
  EXPECT_EQ(spec.IntervalSecs, 10);
  EXPECT_GE(spec.Expiration, before + acqspecmgr::defaultExprDuration);
  EXPECT_EQ(spec.Memo, "note");
  // HOST gets both defaults, VM keeps its own scheme and predicate, and CLUSTER shows that an
  // empty predicate becomes "EQUAL" just as a missing one does.
  const std::vector<dbs::ResourceIdSpec> want{{{"HOST", "h1", "moid"}, "EQUAL"},
                                              {{"VM", "vm-1", "uuid"}, "ALL"},
                                              {{"CLUSTER", "c1", "moid"}, "EQUAL"}};
  EXPECT_EQ(spec.Resources, want);
  EXPECT_EQ(spec.Id, 0);
  EXPECT_EQ(spec.UserID, "");
  EXPECT_EQ(spec.CreatedAt, 0);
  // The set must be present and empty, which differs from an absent one.
  EXPECT_EQ(spec.EndpointSpecIDs, std::set<dbs::DbID>{});

  const Built setSpec = Build({.counters = Set("7"), .interval = 30, .expiration = 0});
  ASSERT_FALSE(setSpec.result.Failure);
  // With a set id alone, the cid and mid keep their empty defaults beside set 7.
  EXPECT_EQ(setSpec.result.Spec.Counters, (dbs::CounterSpec{{}, 7}));
  EXPECT_EQ(setSpec.result.Spec.IntervalSecs, 30);
  // 0 is kept for the manager to replace when it stores the spec.
  EXPECT_EQ(setSpec.result.Spec.Expiration, 0);
}

TEST(GetDbsAcqSpecTest, EndpointIdsAreIgnoredWithTheSwitchOff) {
  testing::FeatureSwitches off(false);
  // With the switch on, "x" and "0" would be reported as invalid and "5" as missing, and the
  // request would be refused. Here none of that may happen.
  const Built built = Build({.endpoints = {"x", "0", "5"}});
  ASSERT_FALSE(built.result.Failure);
  EXPECT_TRUE(built.result.InvalidEndpoints.empty());
  EXPECT_TRUE(built.result.MissingEndpoints.empty());
  EXPECT_EQ(built.result.Spec.EndpointSpecIDs, std::set<dbs::DbID>{});
  // Shows that the client manager was not even asked.
  EXPECT_TRUE(built.lookups.empty());
}

TEST(GetDbsAcqSpecTest, WithTheSwitchOnAtLeastOneEndpointMustExist) {
  testing::FeatureSwitches on(true);
  // Gives one id of each kind: "1" exists, "x" is not a number and "9" names no endpoint. One
  // usable id is enough for success, and the other two come back in separate lists.
  const Built some = Build({.endpoints = {"1", "x", "9"}}, {"1"});
  ASSERT_FALSE(some.result.Failure);
  EXPECT_EQ(some.result.Spec.EndpointSpecIDs, std::set<dbs::DbID>{1});
  EXPECT_EQ(some.result.InvalidEndpoints, std::vector<std::string>{"x"});
  EXPECT_EQ(some.result.MissingEndpoints, std::vector<std::string>{"9"});
  // A single entry, the empty user name, shows that both readable ids went into one lookup.
  EXPECT_EQ(some.lookups, std::vector<std::string>{""});

  // Both ids can be read but neither exists, so nothing is left to store and the request fails
  // with the full list in the message.
  const Built none = Build({.endpoints = {"5", "7"}}, {"1"});
  ASSERT_TRUE(none.result.Failure);
  EXPECT_EQ(none.result.Failure->MsgId, "com.tuvora.peldor.acq_specs_invalid_endpoints");
  EXPECT_EQ(Arg(*none.result.Failure, "endpoints"), "5, 7");

  // Neither text is a valid row id, so the request fails before a lookup, and the message repeats
  // the texts in the order given.
  const Built unread = Build({.endpoints = {"x", "-2"}}, {"1"});
  ASSERT_TRUE(unread.result.Failure);
  EXPECT_EQ(Arg(*unread.result.Failure, "endpoints"), "x, -2");
  EXPECT_TRUE(unread.lookups.empty());

  // An empty list is not an error even with the switch on: the rule about one existing endpoint
  // applies once ids are given.
  const Built empty = Build({.endpoints = {}});
  EXPECT_FALSE(empty.result.Failure);
}

}  // namespace
}  // namespace peldor::dwix::util
