/*
 * Checks the exact JSON text that AppendPayloadJSON and ProviderJSON produce: key order, nulls for
 * absent parts, escaping, compaction and time format. Most cases go through one helper that
 * encodes a payload and returns the text, which is then compared whole or searched for a fragment.
 * Raw text that is not JSON must be reported as an error, so that case calls the encoder directly.
 */
#include "oapdatadispatcher/payload.h"

#include <gtest/gtest.h>

#include "base/json/parse.h"

namespace peldor::oapdatadispatcher {
namespace {

pcommon::ResourceID Host(std::string id) { return {"", "HOST", "moid", std::move(id)}; }

// An encoding error is recorded as a test failure without stopping, so the caller still compares
// whatever text was written.
std::string Written(const DataPayload& p) {
  std::string out;
  base::Error err = AppendPayloadJSON(out, p);
  EXPECT_FALSE(err) << err.Text();
  return out;
}

TEST(PayloadTest, WritesEveryKeyInOrderWithNullForAnAbsentAppliance) {
  DataPayload p{.GatewayID = "gw", .SltID = "slt", .SddcID = "sddc", .Provider = Host("host-1")};
  EXPECT_EQ(Written(p),
            R"({"gwId":"gw","sltId":"slt","sddcId":"sddc",)"
            R"("provider":{"key":"","type":"HOST","scheme":"moid","id_value":"host-1"},)"
            R"("appliance":null,"data":null})");
}

TEST(PayloadTest, HostDataKeepsItsOffsetAndLeavesTheCounterHandleOut) {
  statsprovider::Snapshot snapshot;
  snapshot.Resource = {{"", "VM", "moid", "vm-7"}};
  // Chandle is set here, yet the expected text below has only "value" and "cid" for this entry.
  snapshot.Values = {{.Chandle = 0, .Value = 2.5, .CID = statsprovider::CID("cpu.usage")}};
  // 1714566896 is 12:34:56 UTC on 2024-05-01. The zone of 2 * 3600 seconds moves the clock to
  // 14:34:56 with "+02:00", and 250000000 ns is written as ".25", without trailing zeros.
  auto at = base::gofmt::InZone(base::FromUnix(1714566896, 250000000), 2 * 3600);
  DataPayload p{.Provider = Host("host-1"),
                .Appliance = Host("host-1"),
                .Data = HostData{.Host = {snapshot}, .Timestamp = at}};
  std::string out = Written(p);
  EXPECT_NE(out.find(R"("data":{"host":[{"resource_ids":[{"key":"","type":"VM","scheme":"moid",)"
                     R"("id_value":"vm-7"}],"values":[{"value":2.5,"cid":"cpu.usage"}]}],)"
                     R"("timestamp":"2024-05-01T14:34:56.25+02:00"}})"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(R"("appliance":{"key":"","type":"HOST")"), std::string::npos) << out;
}

TEST(PayloadTest, DataFormsAreWrittenTheGoWay) {
  struct Case {
    const char* name;
    PayloadData data;
    const char* want;
  };
  auto [doc, err] = base::json::Parse(R"({"b": "x<y", "a": [1, 2]})");
  ASSERT_FALSE(err);
  const Case cases[] = {
      {"raw text is compacted and escaped",
       base::json::RawMessage(" { \"m\" : \"a<b&c>\" ,\n \"n\": [ 1 , 2 ] } "),
       R"({"m":"a\u003cb\u0026c\u003e","n":[1,2]})"},
      {"a document keeps its member order", doc, R"({"b":"x\u003cy","a":[1,2]})"},
      {"empty raw text is null", base::json::RawMessage(""), "null"},
  };
  for (const Case& c : cases) {
    DataPayload p{.GatewayID = "<gw>", .Provider = Host("h"), .Data = c.data};
    std::string out = Written(p);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text has this prefix.
    EXPECT_EQ(out.rfind(R"({"gwId":"\u003cgw\u003e",)", 0), 0u) << c.name;
    // The 7 skips the characters of "data": including quotes and colon. As data is the last key,
    // what remains is its value and the payload's closing brace.
    EXPECT_EQ(out.substr(out.find(R"("data":)") + 7), std::string(c.want) + "}") << c.name;
  }
}

TEST(PayloadTest, RawTextThatIsNotJsonFails) {
  DataPayload p{.Provider = Host("h"), .Data = base::json::RawMessage("{\"open\": ")};
  std::string out;
  EXPECT_TRUE(AppendPayloadJSON(out, p));
}

TEST(PayloadTest, ProviderJsonForLogs) {
  EXPECT_EQ(ProviderJSON(DataPayload{}), "null");
  EXPECT_EQ(ProviderJSON(DataPayload{.Provider = Host("h")}),
            R"({"key":"","type":"HOST","scheme":"moid","id_value":"h"})");
}

}  // namespace
}  // namespace peldor::oapdatadispatcher
