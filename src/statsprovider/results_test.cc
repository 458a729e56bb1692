/*
 * Feeds JSON for list, query and execute answers through decoding and encoding and expects the
 * same document back, then checks chosen fields of the decoded records. Fixtures are pieced
 * together from small text builders, and one helper does the round trip for whichever record type
 * it is given. The last tests look at the text written for a timestamp with an offset and for a
 * response that is absent or set by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/json/parse.h"
#include "statsprovider/execute_result.h"
#include "statsprovider/list_result.h"
#include "statsprovider/query.h"

namespace peldor::statsprovider {
namespace {

// A message with every key, all set.
std::string Msg(const std::string& id) {
  return R"({"id":")" + id +
         R"(","default_message":"text","args":["a","b"],"localized":{"OPTIONAL":"x"},)"
         R"("params":{"OPTIONAL":null}})";
}

// Yields two members without enclosing braces, to be spliced into an object. Texts("t") gives the
// ids "t.l" and "t.d", so an encoder that mixed up the two would produce a different document.
std::string Texts(const std::string& id) {
  return R"("label":)" + Msg(id + ".l") + R"(,"description":)" + Msg(id + ".d");
}

// Decodes `fixture` into T and encodes it again: the same document, member for member.
template <class T>
void ExpectRoundTrip(const std::string& fixture, T& record) {
  // The record is the caller's, who reads its fields afterwards. A fatal assertion ends only this
  // helper, so the caller's own checks still run after a failure.
  ASSERT_FALSE(base::json::Unmarshal(fixture, record)) << fixture;
  auto [text, err] = base::json::Marshal(record);
  ASSERT_FALSE(err) << err.Text();
  auto [again, aerr] = base::json::Parse(text);
  auto [want, werr] = base::json::Parse(fixture);
  ASSERT_FALSE(aerr || werr);
  EXPECT_EQ(again, want) << text;
}

TEST(ResultRecords, ListResultKeepsEveryKey) {
  const std::string fixture =
      R"({"last_updated":9007199254740993,"registered":[{"id":"cpu.usage","metric":"cpu.usage.avg",)"
      R"("rsrc_id_schema":[{"key":"vm","type_info":{"type":"VM",)" +
      Texts("t") + R"(},"parent":"@self","query_options":"EQUAL_ALL",)" + Texts("k") +
      R"(}],"editions":[{"id":7,"status":"CURRENT","type_info":{"type":"RATE",)" + Texts("c") +
      R"(},"unit_info":{"unit":"PERCENT",)" + Texts("u") +
      R"(},"unit_factor_info":{"unit_factor":"KILO",)" + Texts("f") +
      R"(},"rollups":[{"rollup":"AVG",)" + Texts("r") + R"(}],)" + Texts("e") +
      R"(}]}],"unregistered":["mem.old","net.old"]})";
  ListResult r;
  ExpectRoundTrip(fixture, r);
  EXPECT_EQ(r.LastUpdated, 9007199254740993);
  ASSERT_EQ(r.Registered.size(), 1u);
  EXPECT_EQ(r.Registered[0].RsrcIDSchema[0].Parent, "@self");
  EXPECT_EQ(r.Registered[0].Metadata[0].UnitFactorInfo.UnitFactor.str(), "KILO");
  ASSERT_EQ(r.Unregistered.size(), 2u);
  EXPECT_EQ(r.Unregistered[1].str(), "net.old");
}

TEST(ResultRecords, QueryRecordsKeepEveryKey) {
  const std::string instance =
      R"({"counter":"cpu.usage","edition":3,"chandle":101,"resource_ids":{"@self":"host-1","vm":"*"}})";
  CounterInstance ci;
  ExpectRoundTrip(instance, ci);
  EXPECT_EQ(ci.ResourceIds.size(), 2u);
  EXPECT_EQ(ci.ResourceIds.at("vm"), "*");
  EXPECT_EQ(ci.Chandle, 101);

  QueryInfo info;
  ExpectRoundTrip(
      R"({"query":"q-1","view":"peldor","owner":"svc","time_to_live":600,"instances":[)" +
          instance + "]}",
      info);
  EXPECT_EQ(info.Instances.size(), 1u);

  CreateResult created;
  ExpectRoundTrip(R"({"query":"q-2","messages":[)" + Msg("m") + "]}", created);
  EXPECT_EQ(created.Query.str(), "q-2");
}

TEST(ResultRecords, ExecuteResult) {
  struct Case {
    const char* name;
    std::string json;
  };
  const std::string snapshots =
      R"("snapshots":[{"resource_ids":[{"key":"vm","type":"VM","scheme":"moid","id_value":"vm-1"}],)"
      R"("values":[{"chandle":4,"value":0.25},{"value":3}]}])";
  // The response is absent, a string, then an object. The timestamps vary too, from half a second
  // to a single nanosecond and with offsets on both sides of UTC.
  const Case cases[] = {
      {"no response", R"({"query":"q","timestamp":"2024-03-01T10:00:00.5+02:00",)" + snapshots +
                          R"(,"messages":[]})"},
      {"a text response",
       R"({"query":"q","timestamp":"2024-03-01T10:00:00Z","snapshots":[],"messages":[)" + Msg("m") +
           R"(],"response":"# HELP up\nup 1\n"})"},
      {"a structured response",
       R"({"query":"q","timestamp":"2024-03-01T08:00:00.000000001-02:00","snapshots":[],)"
       R"("messages":[],"response":{"up":[1,"x",true]}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecuteResult r;
    ExpectRoundTrip(c.json, r);
  }
}

TEST(ResultRecords, ExecuteResultTimestampKeepsItsOffset) {
  ExecuteResult r;
  ASSERT_FALSE(base::json::Unmarshal(R"({"timestamp":"2024-03-01T10:00:00.5+02:00"})", r));
  EXPECT_EQ(r.Timestamp.offset_seconds, 7200);
  // 10:00 at +02:00 is 08:00 UTC, which is 1709280000. The offset is held apart as 2 * 3600 = 7200
  // seconds, so the text below can return to local time.
  EXPECT_EQ(r.Timestamp.unix_seconds, 1709280000);
  EXPECT_TRUE(r.Response.IsNil());
  auto [text, err] = base::json::Marshal(r);
  ASSERT_FALSE(err);
  // Fields missing from the input are written as "" or [], but a nil response leaves its key out
  // altogether.
  EXPECT_EQ(text, R"({"query":"","timestamp":"2024-03-01T10:00:00.5+02:00","snapshots":[],)"
                  R"("messages":[]})");
}

TEST(ResultRecords, ExecuteResultWritesAResponseTextItHolds) {
  ExecuteResult r;
  r.Response.Set(base::reflect::TypeOf<std::string>(), std::make_shared<std::string>("up 1\n"));
  auto [text, err] = base::json::Marshal(r);
  ASSERT_FALSE(err);
  // In the raw literal \n is two characters, the JSON escape of the line break held in the string.
  EXPECT_NE(text.find(R"("response":"up 1\n")"), std::string::npos) << text;
}

}  // namespace
}  // namespace peldor::statsprovider
