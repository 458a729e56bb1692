/*
 * Runs the REST records through the generic calls of model.h and compares whole texts, so a
 * changed field name, error code or separator shows up as a mismatch. Two helpers serve the
 * validation tests: ValidateJSON decodes a body into a fresh record and validates it, and Describe
 * flattens the resulting error, nested lists included, into one line. The larger tests are tables
 * whose rows are computed while the table is built and then compared in a loop. The others call
 * the functions directly to check error payloads, round trips, failed decodes and the depth limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/openapi/server/errors.h"
#include "rest/models/acq_spec.h"
#include "rest/models/answers.h"
#include "rest/models/catalogue.h"
#include "rest/models/configuration.h"
#include "rest/models/model.h"
#include "rest/models/rsrc_addr.h"

namespace peldor::rest::models {
namespace {

// An error as the REST API's clients meet it: code and text, a list's entries in brackets.
std::string Describe(const base::Error& err) {
  if (!err) return "ok";
  std::string out = std::to_string(base::openapi::server::CodeOf(err)) + " " + err.Text();
  // The recursion mirrors the nesting of the errors: a spec with one bad resource gives "422
  // validation failure list [422 validation failure list [602 id_value in body is required]]".
  if (const auto* list = err.As<base::openapi::CompositeValidationError>()) {
    out += " [";
    for (size_t i = 0; i < list->Errors.size(); ++i) {
      if (i > 0) out += "; ";
      out += Describe(list->Errors[i]);
    }
    out += "]";
  }
  return out;
}

// A decode failure comes back with the prefix "decode: ", which no expected text in the table has,
// so a body that fails to parse cannot pass for a validation result.
template <class M>
std::string ValidateJSON(std::string_view json) {
  M model;
  if (base::Error err = UnmarshalBinary(json, model)) return "decode: " + err.Text();
  return Describe(Validate(model));
}

constexpr std::string_view kList = "422 validation failure list";

// Absent and zero are kept apart in these rows: {"ts":0,"val":0} passes because both optional
// members are set, while {"val":1} fails for ts alone.
TEST(ModelsTest, ValidateReportsEveryFailureInFieldOrder) {
  struct Case {
    std::string name;
    std::string got;
    std::string want;
  };
  const std::string statusEnum = "606 status in body should be one of [ENABLED DISABLED EXPIRED]";
  // The expected lists follow the order of the fields in each record's descriptor, for a spec
  // counters, resources, status, so reordering a record's fields breaks these texts.
  const Case cases[] = {
      {"spec without counters and resources", ValidateJSON<AcqSpec>("{}"),
       std::string(kList) +
           " [602 counters in body is required; 602 resources in body is required]"},
      {"spec with an unknown status",
       ValidateJSON<AcqSpec>(R"({"counters":{},"resources":[],"status":"paused"})"),
       std::string(kList) + " [" + statusEnum + "]"},
      {"spec with the status in lower case and nothing else",
       ValidateJSON<AcqSpec>(R"({"status":"enabled"})"),
       std::string(kList) + " [602 counters in body is required; 602 resources in body is " +
           "required; " + statusEnum + "]"},
      {"spec with empty counters and resources",
       ValidateJSON<AcqSpec>(R"({"counters":{},"resources":[]})"), "ok"},
      {"spec with null resources", ValidateJSON<AcqSpec>(R"({"counters":{},"resources":null})"),
       std::string(kList) + " [602 resources in body is required]"},
      {"only the first failing resource counts, without index or list name",
       ValidateJSON<AcqSpec>(R"({"counters":{},"resources":[null,{"type":"VM"},{"type":"HOST"}]})"),
       std::string(kList) + " [" + std::string(kList) + " [602 id_value in body is required]]"},
      {"spec whose counters name only a set",
       ValidateJSON<AcqSpec>(R"({"counters":{"set_id":"4"},"resources":[]})"), "ok"},
      {"resource with an empty id value", ValidateJSON<RsrcID>(R"({"id_value":""})"), "ok"},
      {"resource with the exact-match predicate",
       ValidateJSON<RsrcID>(R"({"id_value":"h","predicate":""})"), "ok"},
      {"resource with the predicate in lower case",
       ValidateJSON<RsrcID>(R"({"id_value":"h","predicate":"all"})"),
       std::string(kList) + " [606 predicate in body should be one of [EQUAL ALL]]"},
      {"address without resources", ValidateJSON<RsrcAddr>(R"({"id":"3"})"),
       std::string(kList) + " [602 resource in body is required]"},
      {"address with a broken resource",
       ValidateJSON<RsrcAddr>(R"({"resource":[{"id_value":"a","predicate":"NONE"}]})"),
       std::string(kList) + " [" + std::string(kList) +
           " [606 predicate in body should be one of [EQUAL ALL]]]"},
      {"data point without time", ValidateJSON<DataPoint>(R"({"val":1})"),
       std::string(kList) + " [602 ts in body is required]"},
      {"data point with zero time and value", ValidateJSON<DataPoint>(R"({"ts":0,"val":0})"), "ok"},
      {"size with maximum 0", ValidateJSON<TsdbSize>(R"({"maximum":0})"), "ok"},
      {"size without maximum", ValidateJSON<TsdbSize>(R"({"actual":5})"),
       std::string(kList) + " [602 maximum in body is required]"},
      {"plan with empty max ages", ValidateJSON<RetentionPlan>(R"({"max_ages":{}})"), "ok"},
      {"plan without max ages", ValidateJSON<RetentionPlan>(R"({"memo_":"m"})"),
       std::string(kList) + " [602 max_ages in body is required]"},
      {"database configuration with name only", ValidateJSON<DbsConfig>(R"({"name":"tsdb"})"),
       std::string(kList) + " [602 port in body is required; 602 version in body is required]"},
      {"provider without id value", ValidateJSON<Provider>(R"({"type":"HOST"})"),
       std::string(kList) + " [602 id_value in body is required]"},
      {"error body", ValidateJSON<Error>(R"({"message":""})"),
       std::string(kList) + " [602 code in body is required]"},
      {"health", ValidateJSON<GlobalHealth>(R"({"ok":false})"), "ok"},
      {"session id", ValidateJSON<SessionID>("{}"),
       std::string(kList) + " [602 sessionID in body is required]"},
      {"records without checks",
       ValidateJSON<CidMid>("{}") + ValidateJSON<Counter>("{}") + ValidateJSON<MaxAges>("{}") +
           ValidateJSON<NewID>("{}"),
       "okokokok"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the row's name tells which case failed.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(ModelsTest, EnumerationsAloneReportAnUnnamedFailure) {
  // The two blanks after 606 are intended: Describe puts one after the code, and the other follows
  // the empty field name.
  EXPECT_EQ(Describe(Validate(AcqSpecStatus{"enabled"})),
            "606  in body should be one of [ENABLED DISABLED EXPIRED]");
  // ALL is a value of QueryPredicate but not of QueryCapabilities, so the failure shows that the
  // type's own list was used.
  const base::Error err = Validate(QueryCapabilities{"ALL"});
  const auto* failure = err.As<EnumFailure>();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->Name, "");
  EXPECT_EQ(failure->In, "body");
  EXPECT_EQ(failure->Values, (std::vector<std::string>{"EQUAL", "EQUAL_ALL"}));
  EXPECT_EQ(Describe(Validate(SampleType{"LOGN"})), "ok");
  // An empty enumeration text counts as not given and passes. MetricName offers no list of values,
  // so there any text passes.
  EXPECT_EQ(Describe(Validate(AcqSpecStatus{})), "ok");
  EXPECT_EQ(Describe(Validate(MetricName{"anything at all"})), "ok");
}

TEST(ModelsTest, ProducerWritesPresenceRulesUnescapedWithALineFeed) {
  struct Case {
    std::string name;
    base::Result<std::string> got;
    std::string want;
  };
  // Both required members are present but empty, so they are written as {} and [] instead of the
  // null that an empty spec gives. The memo holds the three characters this producer must leave
  // unescaped.
  AcqSpec memo;
  memo.Counters.emplace();
  memo.Resources.emplace();
  memo.Memo = "a<b&c>";
  AcqSpec full;
  // The empty set id and the empty resource key are left out of the output, whereas the absent
  // second resource keeps its place in the list as null.
  full.Counters = CounterSpec{CidMid{CID{"cpu.usage"}, MID{"7"}}, ID{}};
  full.Expiration = 1700000000;
  full.Id = ID{"12"};
  full.Interval = 30;
  full.Resources = {
      {RsrcID{"vm-1", RsrcKey{}, QueryPredicateEQUAL, IDScheme{"moid"}, RsrcType{"VM"}},
       std::nullopt}};
  full.Status = AcqSpecStatusENABLED;
  // Members without omitempty are written even when empty: an empty Counter shows three blank
  // texts, but an empty Provider shows only id_value, as null, and a blank type.
  const Case cases[] = {
      {"empty spec", ProduceJSON(AcqSpec{}), "{\"counters\":null,\"resources\":null}\n"},
      {"empty counter", ProduceJSON(Counter{}),
       "{\"cid\":\"\",\"metric\":\"\",\"rsrc_addr_schema\":\"\"}\n"},
      {"empty provider", ProduceJSON(Provider{}), "{\"id_value\":null,\"type\":\"\"}\n"},
      {"memo as given", ProduceJSON(memo),
       "{\"counters\":{},\"memo_\":\"a<b&c>\",\"resources\":[]}\n"},
      {"full spec", ProduceJSON(full),
       R"({"counters":{"cid_mid":{"cid":"cpu.usage","mid":"7"}},"expiration":1700000000,)"
       R"("id":"12","interval":30,"resources":[{"id_value":"vm-1","predicate":"EQUAL",)"
       R"("scheme":"moid","type":"VM"},null],"status":"ENABLED"})"
       "\n"},
      {"list of answers", ProduceJSON(std::vector<NewID>{NewID{ID{"1"}}, NewID{}}),
       "[{\"id\":\"1\"},{\"id\":\"\"}]\n"},
      {"level name", ProduceJSON(LoggerLevel{"debug"}), "\"debug\"\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.got.err) << c.name;
    EXPECT_EQ(c.got.value, c.want) << c.name;
  }
}

TEST(ModelsTest, MarshalBinaryEscapesAsGoAndRoundTrips) {
  AcqSpec spec;
  spec.Counters = CounterSpec{std::nullopt, ID{"12"}};
  // The id value is present but empty and must be written, while the empty scheme is left out.
  // Comparing the decoded record with this one shows that neither state is lost.
  spec.Resources = {{RsrcID{"", RsrcKey{"k"}, QueryPredicateALL, IDScheme{}, RsrcType{"VM"}}}};
  spec.Memo = "a<b&c";
  auto [bytes, err] = MarshalBinary(&spec);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(bytes,
            R"({"counters":{"set_id":"12"},"memo_":"a\u003cb\u0026c","resources":[{"id_value":"",)"
            R"("key":"k","predicate":"ALL","type":"VM"}]})");
  AcqSpec back;
  ASSERT_FALSE(UnmarshalBinary(bytes, back));
  EXPECT_EQ(back, spec);
  // The record type is spelled out because nullptr gives the compiler nothing to deduce it from.
  auto [none, noErr] = MarshalBinary<AcqSpec>(nullptr);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(noErr);
}

TEST(ModelsTest, DecodingMatchesNamesLooselyAndFailsWithoutChangingTheRecord) {
  AcqSpec spec;
  // COUNTERS and Memo_ differ from the JSON names only in case and still match, while the list
  // under the unknown name is skipped.
  ASSERT_FALSE(UnmarshalBinary(R"({"COUNTERS":{},"Memo_":"m","unknown":[1,2]})", spec));
  EXPECT_TRUE(spec.Counters.has_value());
  EXPECT_EQ(spec.Memo, "m");
  EXPECT_FALSE(spec.Resources.has_value());

  AcqSpec kept;
  kept.Memo = "kept";
  kept.Interval = 30;
  const AcqSpec before = kept;
  // This body ends early. The next one is well-formed, but its interval is a text; its memo_ is
  // valid, so equality with `before` shows that no part of a failed decode reaches the receiver.
  EXPECT_TRUE(UnmarshalBinary(R"({"counters":)", kept));
  EXPECT_EQ(kept, before);
  EXPECT_TRUE(UnmarshalBinary(R"({"memo_":"new","interval":"thirty"})", kept));
  EXPECT_EQ(kept, before);

  AcqSpec nulls;
  ASSERT_FALSE(UnmarshalBinary(R"({"counters":null,"resources":[null],"id_value":null})", nulls));
  // A null member leaves the optional absent, but a null inside a list is an element of its own,
  // so the list is present with size 1.
  EXPECT_FALSE(nulls.Counters.has_value());
  ASSERT_TRUE(nulls.Resources.has_value());
  ASSERT_EQ(nulls.Resources->size(), 1u);
  EXPECT_FALSE((*nulls.Resources)[0].has_value());
}

TEST(ModelsTest, BodiesNestedBeyondTheLimitAreRefused) {
  // The outer object is one level and the brackets add depth - 1, so nested(1000) holds 999 lists
  // within one object. They sit under an unknown member, which shows that ignored content counts
  // towards the limit too.
  auto nested = [](size_t depth) {
    return R"({"counters":{},"resources":[],"extra":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  AcqSpec spec;
  EXPECT_FALSE(UnmarshalBinary(nested(kMaxBodyDepth), spec));
  EXPECT_TRUE(UnmarshalBinary(nested(kMaxBodyDepth + 1), spec));
  // Parsing alone refuses the same body, so the limit comes from the parse options and needs no
  // record.
  EXPECT_TRUE(base::json::Parse(nested(kMaxBodyDepth + 1), BodyParseOptions()).err);
}

}  // namespace
}  // namespace peldor::rest::models
