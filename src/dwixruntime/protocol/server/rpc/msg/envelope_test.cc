/*
 * Checks the envelope readers, the reply validation and the writers against literal JSON. Two
 * parameterized suites run tables of request and reply bodies through the readers and compare the
 * id or the error code; the remaining tests build messages or read them from text, then compare
 * the written bytes, the captured log lines or the chunk frames. Expected output is compared as
 * whole strings, so member order, escaping and number format are part of what is tested.
 */
#include "dwixruntime/protocol/server/rpc/msg/envelope.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json/parse.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"
#include "dwixruntime/protocol/server/rpc/msg/frames.h"

namespace peldor::dwixruntime::protocol::server::rpc::msg {
namespace {

// One request body and what reading it must give. For a body with valid false, id and notification
// are not looked at, so those rows leave them at their defaults.
struct RequestCase {
  std::string body;
  bool valid;
  JsonRpcId id;
  bool notification;
};

// Cases print as their text, so test names stay stable.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.body; }

class RequestEnvelopeTest : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestEnvelopeTest, Reads) {
  const RequestCase& c = GetParam();
  auto [object, err] = DeSerializeJson(c.body);
  // Each body in this table must be a JSON object; texts that fail before the envelope is read
  // belong in BodiesThatAreNoObjects.
  ASSERT_FALSE(err) << err.Text();
  auto request = getJsonRpc20Request(object);
  if (!c.valid) {
    ASSERT_FALSE(request.has_value());
    EXPECT_EQ(request.error().Code(), JSONRPC_INVALID_REQUEST);
    EXPECT_EQ(request.error().Message(), "Invalid Request");
    return;
  }
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->Id(), c.id);
  EXPECT_EQ(request->Notification(), c.notification);
}

// Starts with a comma and closes the object, so a case adds only the opening brace and one first
// member, such as {"id":7. That keeps the first member the single difference between those rows.
const std::string kTail = R"(,"jsonrpc":"2.0","method":"invoke","params":{}})";

// The first nine rows vary the id: a string, an integer and null are read, while fractions,
// exponents, other types and a number beyond int64 are refused. The row starting with "x" has no
// id and so is a notification. The rest vary the other members: version "1.0" and method "other"
// are read because only their type is checked, and null params pass where an array does not.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, RequestEnvelopeTest,
    testing::Values(
        RequestCase{R"({"id":"7")" + kTail, true, std::string("7"), false},
        RequestCase{R"({"id":7)" + kTail, true, int64_t{7}, false},
        RequestCase{R"({"id":7.5)" + kTail, false, {}, false},
        RequestCase{R"({"id":5.0)" + kTail, false, {}, false},
        RequestCase{R"({"id":1e2)" + kTail, false, {}, false},
        RequestCase{R"({"id":true)" + kTail, false, {}, false},
        RequestCase{R"({"id":[])" + kTail, false, {}, false},
        RequestCase{R"({"id":99999999999999999999)" + kTail, false, {}, false},
        RequestCase{R"({"id":null)" + kTail, true, {}, false},
        RequestCase{R"({"x":1)" + kTail, true, {}, true},
        RequestCase{R"({"id":1,"jsonrpc":"1.0","method":"other"})", true, int64_t{1}, false},
        RequestCase{R"({"id":1,"jsonrpc":"2.0","method":5})", false, {}, false},
        RequestCase{R"({"id":1,"jsonrpc":"2.0","method":"invoke","params":[]})", false, {}, false},
        RequestCase{R"({"id":1,"jsonrpc":"2.0","method":"invoke","params":null})", true, int64_t{1},
                    false},
        RequestCase{R"({"id":1,"method":"invoke"})", false, {}, false},
        RequestCase{R"({"id":1,"jsonrpc":2,"method":"invoke"})", false, {}, false}));

// Shares its name with the parameterized fixture without clashing, because those tests are
// registered under the "Envelopes/" prefix.
TEST(RequestEnvelopeTest, BodiesThatAreNoObjects) {
  EXPECT_TRUE(DeSerializeJson("[1,2]").err);
  EXPECT_TRUE(DeSerializeJson("<html>").err);
  EXPECT_TRUE(DeSerializeJson("").err);
  // A null first value is an empty object; only the first value is read.
  EXPECT_TRUE(DeSerializeJson("null").value.IsObject());
  // The second object and the invalid word after it must not cause an error, since reading ends
  // with the first value.
  auto [first, err] = DeSerializeJson(R"({"a":1} {"b":2} garbage)");
  ASSERT_FALSE(err);
  EXPECT_NE(first.Find("a"), nullptr);

  // Params point into the body: a pre-processor's change inside them is seen.
  auto [object, objErr] = DeSerializeJson(R"({"jsonrpc":"2.0","method":"m","params":{"a":1}})");
  ASSERT_FALSE(objErr);
  auto request = getJsonRpc20Request(object);
  ASSERT_TRUE(request.has_value());
  // Changes the body after the request was read; a request holding a copy of its params would not
  // see "b".
  object.Find("params")->Set("b", base::json::Value::Bool(true));
  EXPECT_NE(request->Params()->Find("b"), nullptr);
}

TEST(NestingTest, BodiesDeeperThanTheLimitFail) {
  // The outer object is one level and the arrays are the rest, so body(1000) is one object around
  // 999 arrays: exactly the default limit, and body(1001) is the first to exceed it.
  auto body = [](size_t depth) {
    return R"({"params":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_FALSE(base::json::Parse(body(1001)).err) << "the parser alone accepts it";
  EXPECT_TRUE(DeSerializeJson(body(1001)).err);
  EXPECT_FALSE(DeSerializeJson(body(1000)).err);
  EXPECT_FALSE(DeSerializeJson(body(200)).err);
  // A depth that must be refused by the bound during parsing, before recursion can use up the
  // stack.
  EXPECT_TRUE(DeSerializeJson(body(100'000)).err);
  EXPECT_FALSE(DeSerializeJson(body(1001), 2000).err) << "the bound is the caller's";
  // Too much nesting reaches the caller as a parse error, the same code as for invalid JSON.
  EXPECT_EQ(DeSerializeResponse(body(100'000)).error().Code(), JSONRPC_PARSE_ERROR);

  // Nesting of 200 arrays inside an OPTIONAL must also pass the value decoder, not just the JSON
  // reader.
  std::string deepValue = std::string(200, '[') + std::string(200, ']');
  EXPECT_FALSE(JsonRpcDecoder().DecodeDataValue(R"({"OPTIONAL":)" + deepValue + "}").err);
}

// One reply body with the error that reading it must give. An empty data string means that the
// error's data is not compared, as for "<html>", where it is the parser's own text.
struct ResponseCase {
  std::string body;
  int64_t code;  // 0 when the reply reads
  std::string data;
};

void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.body; }

class ResponseEnvelopeTest : public testing::TestWithParam<ResponseCase> {};

TEST_P(ResponseEnvelopeTest, Reads) {
  const ResponseCase& c = GetParam();
  auto response = DeSerializeResponse(c.body);
  if (c.code == 0) {
    ASSERT_TRUE(response.has_value()) << response.error().Message();
    return;
  }
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().Code(), c.code);
  // The message follows from the code alone; what is particular to the fault is in the data.
  EXPECT_EQ(response.error().Message(), getMessage(c.code));
  if (!c.data.empty()) {
    EXPECT_EQ(std::get<std::string>(response.error().Data()), c.data);
  }
}

// A missing version and one of the wrong type give the same data. A null result reads as a
// success, and so does a result with a malformed "error" beside it, because the error is examined
// only when there is no result. An error object is accepted without a "message", since the reader
// checks only that it is an object.
INSTANTIATE_TEST_SUITE_P(
    Replies, ResponseEnvelopeTest,
    testing::Values(ResponseCase{R"({"id":1,"result":{}})", JSONRPC_INVALID_PARAMS,
                                 "jsonrpc version not present"},
                    ResponseCase{R"({"id":1,"jsonrpc":2,"result":{}})", JSONRPC_INVALID_PARAMS,
                                 "jsonrpc version not present"},
                    ResponseCase{R"({"id":{},"jsonrpc":"2.0","result":{}})", JSONRPC_INVALID_PARAMS,
                                 "Invalid Id"},
                    ResponseCase{R"({"id":1,"jsonrpc":"2.0","result":null})", 0, ""},
                    ResponseCase{R"({"id":1,"jsonrpc":"2.0","result":{},"error":"x"})", 0, ""},
                    ResponseCase{R"({"id":1,"jsonrpc":"2.0","error":"x"})", JSONRPC_INVALID_PARAMS,
                                 "Invalid error type"},
                    ResponseCase{R"({"id":1,"jsonrpc":"2.0","error":{"code":-32600}})", 0, ""},
                    ResponseCase{R"({"id":1,"jsonrpc":"2.0"})", JSONRPC_INVALID_PARAMS,
                                 "Invalid json rpc parameters"},
                    ResponseCase{"<html>", JSONRPC_PARSE_ERROR, ""}));

TEST(ResponseEnvelopeTest, ResultKeepsItsValue) {
  auto response = DeSerializeResponse(R"({"id":"a","jsonrpc":"2.0","result":null})");
  ASSERT_TRUE(response.has_value());
  // A null result must be held as a JSON value that is null. The empty alternative would mean that
  // there is no result, which marks an error reply.
  ASSERT_TRUE(std::holds_alternative<base::json::Value>(response->ResultValue()));
  EXPECT_TRUE(std::get<base::json::Value>(response->ResultValue()).IsNull());
  EXPECT_EQ(response->Id(), JsonRpcId(std::string("a")));
}

TEST(ValidateResponseTest, RefusesRepliesThatDoNotBelong) {
  // Must exist before the validations run, so that their error lines are captured for the counts
  // at the end.
  log::LogCapture captured;
  // Takes the value out without checking for an error, so each body passed in must be readable as
  // a reply.
  auto reply = [](std::string body) { return *DeSerializeResponse(body); };
  JsonRpc20Request request("2.0", "invoke", {}, int64_t{5}, false);
  JsonRpc20Request notification("2.0", "invoke", {}, {}, true);

  // ValidateResponse returns an empty optional when the reply is accepted, so false here means
  // that it fits.
  EXPECT_FALSE(request.ValidateResponse(reply(R"({"id":5,"jsonrpc":"2.0","result":{}})")));
  // A parse-error reply is expected to carry a null id.
  EXPECT_FALSE(request.ValidateResponse(
      reply(R"({"id":null,"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse Error"}})")));

  // The refusals cover, in order, a notification, another version, an id of another type and
  // another id value. They are computed once, before the loop, so that each log line counted below
  // is written a single time.
  const std::optional<JsonRpc20Error> refusals[] = {
      notification.ValidateResponse(reply(R"({"id":5,"jsonrpc":"2.0","result":{}})")),
      request.ValidateResponse(reply(R"({"id":5,"jsonrpc":"1.0","result":{}})")),
      request.ValidateResponse(reply(R"({"id":"5","jsonrpc":"2.0","result":{}})")),
      request.ValidateResponse(reply(R"({"id":6,"jsonrpc":"2.0","result":{}})"))};
  for (const auto& refusal : refusals) {
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->Code(), JSONRPC_INVALID_PARAMS);
    EXPECT_EQ(refusal->Message(), "Invalid params");
    // The reason for a refusal is found only in the log; the returned error carries just the code
    // and its message.
    EXPECT_FALSE(refusal->HasData());
  }
  EXPECT_EQ(captured.Count(log::LogCapture::kError, "JSON RPC notification does not have response"),
            1);
  EXPECT_EQ(
      captured.Count(log::LogCapture::kError, "JSON RPC incompatible version: 1.0. Expecting 2.0"),
      1);
  EXPECT_EQ(
      captured.Count(log::LogCapture::kError, "Json RPC response id mismatch: 6. Expecting 5"), 1);
}

TEST(ProtocolErrorWriterTest, JsonrpcAndIdOnlyWhenKnown) {
  JsonRpc20Request request("2.0", "invoke", {}, int64_t{9}, false);
  JsonRpc20Request notification("2.0", "invoke", {}, {}, true);
  // A known request that is not a notification gives both "id" and "jsonrpc" after the error.
  EXPECT_EQ(
      dispatcher(JsonRpcRequestError(NewJsonRpc20Error(JSONRPC_OPERATION_ID_MISMATCH), request),
                 false)
          .value,
      R"({"error":{"code":-31001,"message":"Mismatching operation identifier in HTTP )"
      R"(header and payload"},"id":9,"jsonrpc":"2.0"})");
  EXPECT_EQ(
      dispatcher(JsonRpcRequestError(NewJsonRpc20Error(JSONRPC_INVALID_PARAMS, "d<"), notification),
                 false)
          .value,
      R"({"error":{"code":-32602,"data":"d\u003c","message":"Invalid params"},"jsonrpc":"2.0"})");
  // Without a request neither "id" nor "jsonrpc" can be filled in, so the error object stands
  // alone.
  EXPECT_EQ(dispatcher(JsonRpcRequestError(NewJsonRpc20Error(
                           JSONRPC_INVALID_REQUEST, "Error deserializing jsonrpc request")),
                       false)
                .value,
            R"({"error":{"code":-32600,"data":"Error deserializing jsonrpc request",)"
            R"("message":"Invalid Request"}})");
  // RawJson data is written as it stands: {} appears as an object, where a plain string would be
  // quoted.
  EXPECT_EQ(dispatcher(JsonRpcRequestError(
                           NewJsonRpc20Error(JSONRPC_INVALID_REQUEST, RawJson{"{}"}), request),
                       false)
                .value,
            R"({"error":{"code":-32600,"data":{},"message":"Invalid Request"},"id":9,)"
            R"("jsonrpc":"2.0"})");
  // Every code listed must have a text, since a code without one would be written with an empty
  // message.
  for (int64_t code : {JSONRPC_PARSE_ERROR, JSONRPC_INVALID_REQUEST, JSONRPC_METHOD_NOT_FOUND,
                       JSONRPC_INVALID_PARAMS, JSONRPC_INTERNAL_ERROR, JSONRPC_TRANSPORT_ERROR,
                       JSONRPC_OPERATION_ID_MISMATCH}) {
    EXPECT_NE(getMessage(code), "") << code;
  }
}

TEST(ReplyWriterTest, ResultsAndErrorObjects) {
  auto output = data::NewStructValue("s", {{"a", data::NewStringValue("x")}});
  JsonRpc20Response plain("2.0", std::string("7"), core::MethodResult(output, nullptr),
                          std::nullopt);
  EXPECT_EQ(dispatcher(plain, false).value,
            R"({"id":"7","jsonrpc":"2.0","result":{"output":{"STRUCTURE":{"s":{"a":"x"}}}}})");
  // The response's own version is written, not a fixed "2.0", and a missing id becomes null
  // instead of being left out. An INTEGER output is a bare number, without the type tag that a
  // STRUCTURE has.
  JsonRpc20Response noId("1.0", {}, core::MethodResult(data::NewIntegerValue(1), nullptr),
                         std::nullopt);
  EXPECT_EQ(dispatcher(noId, false).value, R"({"id":null,"jsonrpc":"1.0","result":{"output":1}})");

  // A response without result writes its error object; the id is null for -32700 and -32600.
  auto errorReply = [](int64_t code) {
    // The body carries id 3 and is read with that id, so the null expected for -32600 comes from
    // the writer. "message" stands before "code" to show that members are sorted on output.
    std::string body =
        R"({"jsonrpc":"2.0","id":3,"error":{"message":"m","code":)" + std::to_string(code) + "}}";
    return dispatcher(*DeSerializeResponse(body), false).value;
  };
  EXPECT_EQ(errorReply(-32600),
            R"({"error":{"code":-32600,"message":"m"},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(errorReply(-32602),
            R"({"error":{"code":-32602,"message":"m"},"id":3,"jsonrpc":"2.0"})");
}

TEST(RequestWriterTest, ClientInvokeRequest) {
  // No security context is given, so the expected "ctx" has only its "appCtx" member.
  auto ctx = core::NewExecutionContext(core::NewApplicationContext({{"opId", "o1"}}), nullptr);
  auto request = NewInvokeRequest(
      std::string("o1"),
      InvokeParams{ctx, data::NewStructValue("in", {{"d", data::NewDoubleValue(3)}}), "op", "svc"});
  // The DOUBLE 3 is written as 3.0, which keeps it distinct from an INTEGER when read back.
  EXPECT_EQ(dispatcher(request, false).value,
            R"({"id":"o1","jsonrpc":"2.0","method":"invoke","params":{"ctx":{"appCtx":)"
            R"({"opId":"o1"}},"input":{"STRUCTURE":{"in":{"d":3.0}}},"operationId":"op",)"
            R"("serviceId":"svc"}})");

  // A decoded request is written back with its params' members sorted.
  auto [object, err] =
      DeSerializeJson(R"({"params":{"z":1,"a":[2]},"method":"m","jsonrpc":"2.0"})");
  ASSERT_FALSE(err);
  // The body has no "id", so the request is a notification and none is written. The request points
  // into object, which therefore has to stay alive until the writing is done.
  EXPECT_EQ(dispatcher(*getJsonRpc20Request(object), false).value,
            R"({"jsonrpc":"2.0","method":"m","params":{"a":[2],"z":1}})");
}

TEST(FrameTest, FramesAndTheTerminalBody) {
  const std::string body = TerminalFrameBody("2.0", int64_t{42});
  EXPECT_EQ(body, R"({"id":42,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(body.size(), 37u);
  std::string frame;
  AppendFrame(frame, body);
  // A frame is the body's length in hexadecimal, a line break, the body and another line break,
  // the form of an HTTP/1.1 chunk. The length is 37 bytes, and 2 * 16 + 5 = 37 gives "25".
  EXPECT_EQ(frame, "25\r\n" + body + "\r\n");

  const std::string abc = TerminalFrameBody("2.0", std::string("abc"));
  // The quoted "abc" takes five characters where 42 took two, so the length grows from 37 to 40,
  // which is 28 in hexadecimal.
  EXPECT_EQ(abc.size(), 40u);
  frame.clear();
  AppendFrame(frame, abc);
  EXPECT_EQ(frame.substr(0, 4), "28\r\n");

  // An entry must equal the content type in full; one with a charset parameter after it does not
  // match.
  EXPECT_TRUE(StringSliceContains({"text/plain", std::string(JsonContentType)}, JsonContentType));
  EXPECT_FALSE(StringSliceContains({"application/json; charset=utf-8"}, JsonContentType));
}

TEST(DecoderTest, DecodeIntoATargetIsRefused) {
  data::DataValuePtr target;
  // The call must report an error and leave the target null, even though the text is valid JSON.
  EXPECT_TRUE(JsonRpcDecoder().Decode(R"({"STRUCTURE":{}})", target));
  EXPECT_EQ(target, nullptr);
}

TEST(MethodResultReaderTest, OutputOrError) {
  JsonRpcDecoder decoder;
  auto [output, err] = DeSerializeJson(R"({"output":{"STRUCTURE":{"s":{}}}})");
  ASSERT_FALSE(err);
  auto [result, resultErr] = decoder.DeserializeMethodResult(output);
  ASSERT_FALSE(resultErr);
  // The structure's name is the single key inside "STRUCTURE", here "s", with its fields in the
  // object below it.
  EXPECT_EQ(data::ValueAs<data::StructValue>(result.Output())->Name(), "s");

  // An error result is nested the same way: the key inside "ERROR" becomes the error's name, dot
  // included.
  auto [error, errorErr] = DeSerializeJson(R"({"error":{"ERROR":{"e.x":{}}}})");
  ASSERT_FALSE(errorErr);
  EXPECT_EQ(decoder.DeserializeMethodResult(error).value.Error()->Name(), "e.x");
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::server::rpc::msg
