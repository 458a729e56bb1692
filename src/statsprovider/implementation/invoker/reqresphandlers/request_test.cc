/*
 * Pins down the JSON text that the request creators produce. The first tests fix the clock to
 * check the operation id and the order of members, the next ones cut the payload out of a full
 * request and compare it for each kind of input, and the last checks the HTTP request around the
 * body. Expected texts are written out by hand rather than built from the constants in payload.cc,
 * so a changed type name or member order fails here.
 */
#include "statsprovider/implementation/invoker/reqresphandlers/request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/json/parse.h"
#include "base/json/write.h"

namespace peldor::statsprovider::implementation::invoker::reqresphandlers {
namespace {

using namespace std::chrono;

constexpr const char* kQueries = "com.tuvora.stats.provider.queries";

// 2026-12-13 18:37:29.1234 UTC.
base::Time SampleTime() {
  // 123400 microseconds are 0.1234 seconds. The operation id is expected to end its fraction
  // there, as ".1234" without trailing zeros.
  return base::Time(sys_days{year{2026} / 12 / 13}.time_since_epoch() + hours(18) + minutes(37) +
                    seconds(29) + microseconds(123400));
}

// The creator keeps a reference to the clock, so each test that passes a FakeClock declares it as
// a local that lives longer than the call.
DwixJRPCRequestCreator Creator(const base::Clock& clock) {
  return DwixJRPCRequestCreator({"Peldor"}, JRPCRequestCreator({"Peldor1.0", "2.0"}), clock);
}

// Compares the body as one string, so a moved, added or dropped member at any level fails the
// test.
TEST(DwixJRPCRequestCreator, WritesTheInvokeRequestInItsOrder) {
  base::FakeClock clock(SampleTime());
  // The braces {"s", "t"} fill the security context in member order: scheme id "s", then access
  // token "t".
  auto [created, err] = Creator(clock).Create(kQueries, "execute", {"s", "t"}, QueryID("q1"));
  ASSERT_FALSE(err) << err.Text();
  const std::string opID =
      "Peldor-com.tuvora.stats.provider.queries-execute-2026-12-13 18:37:29.1234 +0000 UTC";
  EXPECT_EQ(created.opID, opID);
  EXPECT_EQ(created.body,
            R"({"method":"invoke","params":{"input":{"STRUCTURE":{"operation-input":)"
            R"({"query":"q1"}}},"serviceId":"com.tuvora.stats.provider.queries","ctx":)"
            R"({"appCtx":{"opId":")" +
                opID +
                R"("},"securityCtx":{"schemeId":"s","accessToken":"t"}},)"
                R"("operationId":"execute"},"id":"Peldor1.0","jsonrpc":"2.0"})");
}

// Covers two edge cases at once: a time of exactly 03:00:00, printed without a decimal point, and
// a default security context, whose two members are written as empty strings instead of being left
// out.
TEST(DwixJRPCRequestCreator, WholeSecondsHaveNoFractionAndAnEmptyContextKeepsBothKeys) {
  base::FakeClock clock(base::Time(sys_days{year{2026} / 1 / 2}.time_since_epoch() + hours(3)));
  auto [created, err] = Creator(clock).Create(kQueries, "list", {}, EmptyInput{});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(created.opID,
            "Peldor-com.tuvora.stats.provider.queries-list-2026-01-02 03:00:00 +0000 UTC");
  EXPECT_NE(created.body.find(R"("securityCtx":{"schemeId":"","accessToken":""})"),
            std::string::npos)
      << created.body;
}

// The "operation-input" member of the request written for `input`.
std::string PayloadOf(const Input& input) {
  // The real clock will do here, because the operation id lies outside the payload that is cut out
  // below.
  auto [created, err] = Creator(base::SystemClock()).Create(kQueries, "op", {"s", "t"}, input);
  EXPECT_FALSE(err) << err.Text();
  auto [body, parseErr] = base::json::Parse(created.body);
  EXPECT_FALSE(parseErr) << parseErr.Text();
  // Each level is looked up only if the one above was found, so a misplaced member ends in
  // "<missing>" instead of a null dereference. A payload that is present but null is a different
  // result and comes back as "null".
  const base::json::Value* params = body.Find("params");
  const base::json::Value* in = params ? params->Find("input") : nullptr;
  const base::json::Value* structure = in ? in->Find("STRUCTURE") : nullptr;
  const base::json::Value* payload = structure ? structure->Find("operation-input") : nullptr;
  return payload ? base::json::Write(*payload) : "<missing>";
}

// Every alternative of Input has at least one case here, and a new alternative needs one too. The
// specs with optional parts appear both with and without them, since absence is written in several
// ways: null, [] or {"OPTIONAL":null}.
TEST(DwixJRPCRequestCreator, PayloadOfEachInputKind) {
  constexpr const char* kGrant = "com.tuvora.qbx.authentication.client_profiles.access_grant";
  // The form of an unset optional text, shared by the cases below.
  const std::string noText = R"({"OPTIONAL":null})";
  struct Case {
    const char* name;
    Input input;
    std::string payload;
  };
  // The payloads are compared as text, so their members must stand in the order in which the
  // records declare them.
  const Case cases[] = {
      {"absent input", std::monostate{}, "null"},
      {"since", std::int64_t{42}, R"({"since":42})"},
      {"query id", QueryID("query-7"), R"({"query":"query-7"})"},
      {"query list", EmptyInput{}, "{}"},
      {"create spec, instance without resource ids", CreateSpec{600, {{"cpu.usage", 2, 31, {}}}},
       R"({"spec":{"STRUCTURE":{"com.tuvora.stats.provider.queries.create_spec":{"view":"peldor",)"
       R"("time_to_live":600,"instances":[{"STRUCTURE":{)"
       R"("com.tuvora.stats.provider.queries.stat_instance":{"counter":"cpu.usage","edition":2,)"
       R"("chandle":31,"resource_ids":[]}}}]}}}})"},
      {"create spec without instances", CreateSpec{30, {}},
       R"({"spec":{"STRUCTURE":{"com.tuvora.stats.provider.queries.create_spec":{"view":"peldor",)"
       R"("time_to_live":30,"instances":[]}}}})"},
      {"filter with nothing set", ClientProfileFilterSpec{}, R"({"filter":{"OPTIONAL":null}})"},
      {"filter with only the domain", ClientProfileFilterSpec{std::nullopt, "corp", std::nullopt},
       R"({"filter":{"OPTIONAL":{"STRUCTURE":{)"
       R"("com.tuvora.qbx.authentication.client_profiles.filter_spec":{"external_group_name":)" +
           noText + R"(,"domain":{"OPTIONAL":"corp"},"issuer_alias":)" + noText + "}}}}}"},
      {"profile without grants", ClientProfileCreateSpec{"admins", {}, std::nullopt, "idp"},
       R"({"spec":{"STRUCTURE":{"com.tuvora.qbx.authentication.client_profiles.create_spec":{)"
       R"("external_group_name":{"OPTIONAL":"admins"},"grants":null,"domain":)" +
           noText + R"(,"issuer_alias":{"OPTIONAL":"idp"}}}}})"},
      {"profile with a grant",
       ClientProfileCreateSpec{std::nullopt, {{"VM", std::nullopt}}, std::nullopt, std::nullopt},
       R"({"spec":{"STRUCTURE":{"com.tuvora.qbx.authentication.client_profiles.create_spec":{)"
       R"("external_group_name":)" +
           noText + R"(,"grants":[{"STRUCTURE":{")" + kGrant +
           R"(":{"resource_type":"VM","entitlement":)" + noText + R"(}}}],"domain":)" + noText +
           R"(,"issuer_alias":)" + noText + "}}}}"},
      {"profile update", ClientProfileUpdateSpec{"profile-2", {{"HOST", "READ"}}},
       R"({"profile":"profile-2","spec":{"STRUCTURE":{)"
       R"("com.tuvora.qbx.authentication.client_profiles.update_spec":{"grants":{"OPTIONAL":[)"
       R"({"STRUCTURE":{")" +
           std::string(kGrant) +
           R"(":{"resource_type":"HOST","entitlement":{"OPTIONAL":"READ"}}}}]}}}}})"},
      {"profile update without grants", ClientProfileUpdateSpec{"profile-3", {}},
       R"({"profile":"profile-3","spec":{"STRUCTURE":{)"
       R"("com.tuvora.qbx.authentication.client_profiles.update_spec":{"grants":)" +
           noText + "}}}}"},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and the name tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(PayloadOf(c.input), c.payload) << c.name;
}

// Resource ids must become a list of tagged key and value pairs, not a JSON object keyed by the
// id.
TEST(DwixJRPCRequestCreator, ResourceIdsAreMapEntries) {
  const CreateSpec spec{600, {{"cpu.usage.VM", 1, 9, {{"@self", "host-1"}, {"vm", "*"}}}}};
  // Each entry is searched for on its own, so the test does not depend on the order of the two
  // entries.
  const std::string payload = PayloadOf(spec);
  for (const char* entry : {R"({"STRUCTURE":{"map-entry":{"key":"@self","value":"host-1"}}})",
                            R"({"STRUCTURE":{"map-entry":{"key":"vm","value":"*"}}})"}) {
    EXPECT_NE(payload.find(entry), std::string::npos) << payload;
  }
}

TEST(HttpRequestCreator, PostsTheBodyWithEachHeaderOnce) {
  // The outermost braces are the HttpConfig, the next pair its map, and the inner pairs are the
  // map's entries.
  HttpRequestCreator creator(
      {{{"Content-Type", "application/json"}, {"Accept", "application/vnd.tuvora.dwix.cleanjson"}}},
      std::make_shared<DwixJRPCRequestCreator>(Creator(base::SystemClock())));
  // Create only builds the request and sends nothing, so no server has to listen at this address.
  auto [created, err] =
      creator.Create("http://127.0.0.1:1/stats", kQueries, "list", {}, EmptyInput{}, "POST");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(created.request.method, "POST");
  EXPECT_EQ(created.request.url, "http://127.0.0.1:1/stats");
  // Comparing with a one-element list catches a header that was set twice as well as one with a
  // wrong value.
  EXPECT_EQ(created.request.header.Values("Content-Type"),
            std::vector<std::string>{"application/json"});
  EXPECT_EQ(created.request.header.Values("Accept"),
            std::vector<std::string>{"application/vnd.tuvora.dwix.cleanjson"});
  // The real clock makes the operation id unpredictable, so the test checks that the returned id
  // also occurs in the body.
  EXPECT_NE(created.request.body.find(created.opID), std::string::npos);
}

}  // namespace
}  // namespace peldor::statsprovider::implementation::invoker::reqresphandlers
