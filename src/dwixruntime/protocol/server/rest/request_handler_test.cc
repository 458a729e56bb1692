/*
 * Sends real HTTP requests to a handler on loopback whose provider answers with a scripted result,
 * and checks the status, headers and body that come back. A test describes its operation with
 * Thing, passes it and the result to Serve, then sends GET /things/7 and inspects the reply. Serve
 * must come before Send because it also starts the server. Two tests skip the server and call the
 * response writers directly, to see values such as the status text that the client does not
 * receive.
 */
#include "dwixruntime/protocol/server/rest/request_handler.h"

#include <gtest/gtest.h>

#include "base/json/parse.h"
#include "dwixruntime/bindings/error_values.h"
#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/server/rest/response_writer.h"
#include "dwixruntime/protocol/server/rest/rest_loopback_test_util.h"

namespace peldor::dwixruntime::protocol::server::rest {
namespace {

using examples::Text;

// The status tables and the not-supported message use full error names, so the short names in the
// cases below get this prefix before a lookup or comparison.
const std::string kStd = "com.tuvora.dwix.std.errors.";

// The error's name, which selects its status and header map, comes from `def`; the message id and
// its argument are filler that no test here checks.
std::shared_ptr<data::ErrorValue> StdError(const bindings::ErrorDefinitionPtr& def) {
  return bindings::CreateErrorValueFromMessageId(def, "dwix.server.unavailable",
                                                 {{"errMsg", "test"}});
}

// Output and Failure each fill one side of a result and leave the other empty, which is how the
// writers tell a success from an error.
core::MethodResult Output(data::DataValuePtr v) { return core::NewMethodResult(std::move(v), {}); }
core::MethodResult Failure(std::shared_ptr<data::ErrorValue> e) {
  return core::NewMethodResult(nullptr, std::move(e));
}

// A parse failure is recorded without stopping the test, so the caller still gets a value back and
// continues with its own checks.
base::json::Value ParseJson(const std::string& text) {
  auto [v, err] = base::json::Parse(text);
  EXPECT_FALSE(err) << err.Text() << ": " << text;
  return v;
}

// An operation "GET /things/{id}" of "com.example.things"."get" with an INTEGER "id" and the
// given success code, error statuses and header maps.
OperationMetadata Thing(int64_t successCode, StatusMap errorCodes, NameMap resultHeaders = {},
                        std::string responseBodyName = "",
                        HeaderNameMaps errorHeaders = examples::ExampleErrorHeaders()) {
  // The same field map serves as the operation's input and as the REST parameters, so the 7 in
  // /things/7 is read as the INTEGER "id".
  BindingMap fields = {{"id", std::make_shared<bindings::IntegerType>()}};
  OperationRestMetadata rest(fields, {{"id", "Id"}}, fields, {{"id", "id"}}, {}, {}, {}, {}, "", "",
                             "GET", "/things/{id}", "", successCode, std::move(responseBodyName),
                             std::move(errorCodes), std::move(resultHeaders),
                             std::move(errorHeaders));
  return examples::ExampleOperation("com.example.things", "get", fields, Text(), false,
                                    std::move(rest));
}

class RestHandlerTest : public ::testing::Test {
 protected:
  // Serves `operation` over the scripted provider answering `result`.
  void Serve(const OperationMetadata& operation, core::MethodResult result) {
    // The result is set and the route added before the server starts, so the first request already
    // finds both. Each test calls this once.
    provider_->SetResult(std::move(result));
    handler_ = loopback_.Add(operation, provider_);
    loopback_.Start();
  }

  std::shared_ptr<ScriptedProvider> provider_ = std::make_shared<ScriptedProvider>();
  RestLoopback loopback_;
  std::shared_ptr<RequestHandler> handler_;
};

struct StatusCase {
  const char* name;
  // Selects which table decides an error's status: with true the operation's own map is used
  // alone, with false that map is empty and the standard table takes over.
  bool declared;      // the example error statuses, else an empty errorCodeMap
  std::string error;  // the result's error name; a success when empty
  // The code the operation declares; `status` is what the client must see, and the two differ when
  // the declared code is not an accepted success status.
  int64_t successCode;
  int status;
  std::string notSupported;  // the error named by the not-supported message, if any
};

class RestStatusTest : public RestHandlerTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RestStatusTest, AnswersWithTheMappedStatus) {
  const StatusCase& c = GetParam();
  core::MethodResult result = Output(std::make_shared<data::StringValue>("done"));
  if (!c.error.empty()) {
    // `at` throws for a name that is not a standard error, so a misspelt case fails instead of
    // passing as an unmapped error.
    result = Failure(StdError(bindings::ERROR_MAP().at(kStd + c.error)));
  }
  Serve(Thing(c.successCode, c.declared ? examples::ExampleErrorCodes(false) : StatusMap{}),
        result);
  base::http::ClientResponse r = loopback_.Send("GET", "/things/7");
  EXPECT_EQ(r.status, c.status);
  // Cases with a mapped status end here. The rest must carry a complete error reply that names the
  // unmapped error.
  if (c.notSupported.empty()) return;
  EXPECT_EQ(ErrorType(r), "INVALID_ARGUMENT");
  EXPECT_EQ(FirstMessage(r, "default_message"),
            "Http status '" + kStd + c.notSupported + "' not supported");
}

// "resource_busy" is a standard error, yet the non-empty declared map lacks it, so it is refused
// with 400 and the standard table is not tried. "canceled" has no entry in the standard table and
// ends the same way. A success code of 202 is kept, while 203 is not in the accepted list and
// becomes 200.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RestStatusTest,
    ::testing::Values(StatusCase{"DeclaredError", true, "unauthorized", 200, 403, ""},
                      StatusCase{"DeclaredServerError", true, "error", 200, 500, ""},
                      StatusCase{"UndeclaredError", true, "resource_busy", 200, 400,
                                 "resource_busy"},
                      StatusCase{"StandardConflict", false, "concurrent_change", 200, 409, ""},
                      StatusCase{"StandardTimeout", false, "timed_out", 200, 504, ""},
                      StatusCase{"StandardWithoutStatus", false, "canceled", 200, 400, "canceled"},
                      StatusCase{"SuccessAccepted", true, "", 202, 202, ""},
                      StatusCase{"SuccessNotListed", true, "", 203, 200, ""}),
    [](const auto& p) { return p.param.name; });

// Checks the three sources of the text: a declared status below 500 gives the error name, a
// declared one from 500 up gives a fixed phrase, and the standard table or a success gives the
// reason phrase.
TEST(CreateResponseStatusTest, StatusTextIsForTheLogOnly) {
  OperationRestMetadata rest = Thing(200, examples::ExampleErrorCodes(false)).RestMetadata();
  ResponseStatus declared =
      CreateResponseStatus(Failure(StdError(bindings::UNAUTHORIZED_ERROR_DEF())), rest);
  EXPECT_EQ(declared.text, kStd + "unauthorized");
  ResponseStatus server =
      CreateResponseStatus(Failure(StdError(bindings::STANDARD_ERROR_DEF())), rest);
  EXPECT_EQ(server.status, 500);
  EXPECT_EQ(server.text, "Internal Server Error");
  // The empty error map switches errors to the standard table, so the text becomes the phrase for
  // the status and no longer the error name.
  OperationRestMetadata standard = Thing(201, {}).RestMetadata();
  EXPECT_EQ(CreateResponseStatus(Failure(StdError(bindings::NOT_FOUND_ERROR_DEF())), standard).text,
            "Not Found");
  EXPECT_EQ(CreateResponseStatus(Output(std::make_shared<data::VoidValue>()), standard).text,
            "Created");
}

// The example error headers map "challenge" for this error, so the field must appear as a header
// and be gone from the JSON body. Content-Type is compared as a whole list to show that
// "application/json" is added exactly once.
TEST_F(RestHandlerTest, UnauthenticatedChallengeTravelsAsAHeader) {
  auto error = StdError(bindings::UNAUTHENTICATED_ERROR_DEF());
  error->SetField("challenge", std::make_shared<data::StringValue>("Negotiate"));
  Serve(Thing(200, examples::ExampleErrorCodes(false)), Failure(error));
  base::http::ClientResponse r = loopback_.Send("GET", "/things/7");
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.header.Values("Www-Authenticate"), std::vector<std::string>{"Negotiate"});
  EXPECT_EQ(r.header.Values("Content-Type"), std::vector<std::string>{"application/json"});
  base::json::Value body = ParseJson(r.body);
  EXPECT_EQ(body.Find("challenge"), nullptr) << r.body;
  EXPECT_EQ(body.Find("error_type")->text(), "UNAUTHENTICATED");
}

// Covers one field of each header conversion: a list sends one value per element in list order, an
// unset optional sends no header, and numbers are written without an exponent.
TEST_F(RestHandlerTest, ResultFieldsTravelAsHeaders) {
  auto labels = data::NewListValue();
  for (const char* t : {"b", "a", "c"}) labels->Add(std::make_shared<data::StringValue>(t));
  auto result = std::make_shared<data::StructValue>(
      "com.example.thing",
      data::FieldMap{
          {"labels", labels},
          {"missing", std::make_shared<data::OptionalValue>(nullptr)},
          {"small", std::make_shared<data::DoubleValue>(0.1)},
          {"huge", std::make_shared<data::DoubleValue>(1e21)},
          {"delta", std::make_shared<data::IntegerValue>(-5)},
          {"raw", std::make_shared<data::BlobValue>(std::vector<uint8_t>{0xfb, 0xff, 0x01})},
          {"kept", std::make_shared<data::StringValue>("in the body")}});
  // "kept" is the one field left out of the map, so it alone stays in the body. "missing" is
  // dropped from the body as well, although it produced no header.
  Serve(Thing(200, examples::ExampleErrorCodes(false),
              {{"labels", "x-labels"},
               {"missing", "x-missing"},
               {"small", "x-small"},
               {"huge", "x-huge"},
               {"delta", "x-delta"},
               {"raw", "x-raw"}}),
        Output(result));
  base::http::ClientResponse r = loopback_.Send("GET", "/things/7");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header.Values("X-Labels"), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_FALSE(r.header.Has("X-Missing"));
  EXPECT_EQ(r.header.Get("X-Small"), "0.1");
  // 1e21 must be spelled out as a 1 followed by 21 zeros.
  EXPECT_EQ(r.header.Get("X-Huge"), "1" + std::string(21, '0'));
  EXPECT_EQ(r.header.Get("X-Delta"), "-5");
  // The bytes fb ff 01 split into the 6-bit groups 62, 63, 60 and 1, which the standard base64
  // alphabet writes as "+/8B"; the URL alphabet would give "-" and "_" for the first two.
  EXPECT_EQ(r.header.Get("X-Raw"), "+/8B");
  EXPECT_EQ(r.body, R"({"kept":"in the body"})");
}

// "a_first" is converted before "z_list", so its header is already set when the list is refused
// and still goes out with the 400 reply. The message quotes the header name as the map spells it,
// not in canonical form.
TEST_F(RestHandlerTest, UnsupportedHeaderValueKeepsTheHeadersBeforeIt) {
  auto list = data::NewListValue();
  // The optional holds a value, which shows that the list is refused for its element type and not
  // because an element is unset.
  list->Add(std::make_shared<data::OptionalValue>(std::make_shared<data::StringValue>("x")));
  auto result = std::make_shared<data::StructValue>(
      "com.example.thing",
      data::FieldMap{{"a_first", std::make_shared<data::StringValue>("one")}, {"z_list", list}});
  Serve(Thing(200, examples::ExampleErrorCodes(false),
              {{"a_first", "x-first"}, {"z_list", "x-list"}}),
        Output(result));
  base::http::ClientResponse r = loopback_.Send("GET", "/things/7");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.header.Get("X-First"), "one");
  EXPECT_FALSE(r.header.Has("X-List"));
  EXPECT_EQ(FirstMessage(r, "default_message"),
            "Response data type 'LIST<OPTIONAL>' not supported for field 'x-list'");
}

TEST(SetResponseHeaderTest, AddsJsonBesideAnotherContentType) {
  base::http::Header header;
  header.Set("Content-Type", "text/plain");
  // A void output is not a structure, but with an empty name map no fields are looked up, so it
  // raises no error.
  Errors errors = SetResponseHeader(Output(std::make_shared<data::VoidValue>()), {}, {}, header);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(header.Values("Content-Type"),
            (std::vector<std::string>{"text/plain", "application/json"}));
  // A second call finds "application/json" among the values and adds nothing, so the count stays
  // at 2.
  SetResponseHeader(Output(std::make_shared<data::VoidValue>()), {}, {}, header);
  EXPECT_EQ(header.Values("Content-Type").size(), 2u);
}

struct BodyCase {
  const char* name;
  data::DataValuePtr output;
  int64_t successCode;
  // The field to send alone as the body; empty sends the whole output.
  std::string responseBodyName;
  std::string body;
};

class RestBodyTest : public RestHandlerTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(RestBodyTest, WritesThePlainJsonBody) {
  const BodyCase& c = GetParam();
  Serve(Thing(c.successCode, examples::ExampleErrorCodes(false), {}, c.responseBodyName),
        Output(c.output));
  base::http::ClientResponse r = loopback_.Send("GET", "/things/7");
  // Holds because the cases use only 200 and 201, both accepted success codes that pass through
  // unchanged.
  EXPECT_EQ(r.status, c.successCode);
  EXPECT_EQ(r.body, c.body);
}

data::DataValuePtr ListOfTwo() {
  auto l = data::NewListValue();
  l->Add(std::make_shared<data::IntegerValue>(1));
  l->Add(std::make_shared<data::StringValue>("two"));
  return l;
}
data::DataValuePtr Record() {
  return std::make_shared<data::StructValue>(
      "com.example.thing", data::FieldMap{{"name", std::make_shared<data::StringValue>("n")},
                                          {"size", std::make_shared<data::IntegerValue>(3)}});
}

// Void is written as the JSON literal null, and "<" stays unescaped in strings. Naming "size"
// reduces the body to 3, while naming a field the structure lacks falls back to the whole
// structure.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RestBodyTest,
    ::testing::Values(
        BodyCase{"Void", std::make_shared<data::VoidValue>(), 200, "", "null"},
        BodyCase{"List", ListOfTwo(), 200, "", R"([1,"two"])"},
        BodyCase{"String", std::make_shared<data::StringValue>("a<b"), 201, "", R"("a<b")"},
        BodyCase{"Structure", Record(), 200, "", R"({"name":"n","size":3})"},
        BodyCase{"NamedField", Record(), 200, "size", "3"},
        BodyCase{"NamedFieldMissing", Record(), 200, "other", R"({"name":"n","size":3})"}),
    [](const auto& p) { return p.param.name; });

// The void output still yields the body "null", which a 204 reply may not carry. The write is
// refused and logged, and the client sees an empty body.
TEST_F(RestHandlerTest, NoContentSendsNoBodyAndLogsTheRefusal) {
  // Created before the request so that the log line written while answering it is captured.
  log::LogCapture captured;
  Serve(Thing(204, examples::ExampleErrorCodes(false)),
        Output(std::make_shared<data::VoidValue>()));
  base::http::ClientResponse r = loopback_.Send("GET", "/things/7");
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  EXPECT_TRUE(captured.Contains("Error writing rest response: "));
}

// The result holds only a stream, with neither output nor error, so there is no value to write.
// The mapped "name" header must not appear either.
TEST_F(RestHandlerTest, StreamedResultIsRefused) {
  core::MethodResult stream;
  stream.SetResponseStream(base::Chan<core::MethodResult>());
  Serve(Thing(200, examples::ExampleErrorCodes(false), {{"name", "x-name"}}), stream);
  base::http::ClientResponse r = loopback_.Send("GET", "/things/7");
  EXPECT_EQ(r.status, 400);
  EXPECT_FALSE(r.header.Has("X-Name"));
  EXPECT_EQ(FirstMessage(r, "default_message"), "Response result is nil");
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::server::rest
