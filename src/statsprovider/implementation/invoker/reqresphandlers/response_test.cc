/*
 * Feeds literal JSON bodies to the response processors and checks what lands in the caller's
 * record and what error comes back. The processor tests go through NewDwixResponseProcessor; the
 * raw-text test calls the JSON decoder directly on jrpcResponse, so the processor's judgement of
 * error members plays no part there. Output reaches the local records by reference through
 * OutputOf, which is why the tests read those records after the call.
 */
#include "statsprovider/implementation/invoker/reqresphandlers/response.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json/decode.h"
#include "statsprovider/execute_result.h"

namespace peldor::statsprovider::implementation::invoker::reqresphandlers {
namespace {

TEST(DwixResponseProcessor, ExecuteAnswerDecodesIntoTheCallersRecord) {
  // "extra" stands beside the JSON-RPC members but is not declared in jrpcResponse, so this body
  // also proves that undeclared keys do not fail the decode.
  const std::string body =
      R"({"jsonrpc":"2.0","id":"Peldor1.0","extra":{"a":[1,2]},"result":{"output":{)"
      R"("query":"query-1","timestamp":"2026-12-13T18:37:29.1234+02:00","unknown":[{"x":1}],)"
      R"("snapshots":[{"resource_ids":[{"key":"vm","type":"VM","scheme":"guid",)"
      R"("id_value":"u-1","weight":3}],"values":[{"value":1.5,"cid":"cpu.usage"},)"
      R"({"chandle":7,"value":-2}],"note":"n"}],"messages":[]}}})";
  ExecuteResult out;
  base::Error err = NewDwixResponseProcessor()->Process({body, {}}, OutputOf(out));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(out.Query, QueryID("query-1"));
  // The offset is kept in seconds, 2 * 3600 = 7200 for "+02:00". The time is not turned into UTC,
  // so formatting it again gives back the original text.
  EXPECT_EQ(out.Timestamp.offset_seconds, 7200);
  EXPECT_EQ(base::gofmt::FormatRFC3339Nano(out.Timestamp).value, "2026-12-13T18:37:29.1234+02:00");
  ASSERT_EQ(out.Snapshots.size(), 1u);
  ASSERT_EQ(out.Snapshots[0].Resource.size(), 1u);
  EXPECT_EQ(out.Snapshots[0].Resource[0].IDValue, "u-1");
  ASSERT_EQ(out.Snapshots[0].Values.size(), 2u);
  // The first value carries "cid" and no "chandle", so its Chandle stays 0; the second carries 7.
  EXPECT_EQ(out.Snapshots[0].Values[0].Chandle, 0);
  EXPECT_EQ(out.Snapshots[0].Values[0].Value, 1.5);
  EXPECT_EQ(out.Snapshots[0].Values[1].Chandle, 7);
}

TEST(DwixResponseProcessor, AValueThatDoesNotFitTheOutputIsADecodingError) {
  ExecuteResult out;
  base::Error err = NewDwixResponseProcessor()->Process(
      {R"({"result":{"output":{"snapshots":"none"}}})", {}}, OutputOf(out));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.As<StatsProviderError>(), nullptr);
}

TEST(DwixResponseProcessor, WithoutAnOutputRecordTheOutputIsSkipped) {
  EXPECT_FALSE(NewDwixResponseProcessor()->Process({R"({"result":{"output":{"a":[1]}}})", {}}, {}));
}

TEST(DwixResponseProcessor, AFailedReadIsReturnedAsItIs) {
  // The body breaks off inside a key and could not be decoded either. Getting this same error back
  // shows that the read failure is answered ahead of any decoding error.
  const base::Error cut = base::Error::New("transfer closed with outstanding read data remaining");
  base::Error err = NewDwixResponseProcessor()->Process({R"({"result":{"out)", cut}, {});
  EXPECT_EQ(err, cut);
}

TEST(JrpcResponse, UntypedMembersKeepTheirJsonText) {
  result res;
  res.Err.emplace();
  jrpcResponse response;
  // The holder stores only the address of res, so the nested "result" object is written there and
  // res must live through the decode.
  response.Result = OutputOf(res);
  response.Err.emplace();
  const std::string body =
      R"({"id":3,"error":{"code":0,"message":"m","data":1.50},"result":{"error":{)"
      R"("challenge":2.50,"error_type":1e2,"data":{"n":1.50}}}})";
  base::Error err = base::json::Unmarshal(body, response);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(response.ID.value, "3");
  // Passing through a number would lose the spelling: 1.50 would come back as 1.5 and 1e2 as 100.
  EXPECT_EQ(response.Err->Data.value, "1.50");
  ASSERT_TRUE(res.Err.has_value());
  EXPECT_EQ(res.Err->Challenge.value, "2.50");
  EXPECT_EQ(res.Err->ErrorType.value, "1e2");
  EXPECT_EQ(res.Err->Data.value, R"({"n":1.50})");
}

TEST(JrpcError, TextNamesCodeAndMessage) {
  EXPECT_EQ((jrpcError{-32601, "no such operation", {}}).Error(),
            "JrpcError - -32601 - no such operation");
}

}  // namespace
}  // namespace peldor::statsprovider::implementation::invoker::reqresphandlers
