/*
 * Drives the REST body readers from a built request to the filled input. The helpers make a
 * request with a JSON, form or no content type, read it into a fresh structure under a mapping,
 * and return either the input as plain JSON or the text of the first error, so one string
 * comparison covers success and failure. Whole-body reading uses the create operation's metadata
 * or a small mapping from BodyMapping; member-wise reading uses a mapping with an empty body name.
 * Tests that need the stored values, the full error list or a message id call the readers
 * directly.
 */
#include "dwixruntime/protocol/server/rest/body_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/errors_to_error.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/serializers/cleanjson/encoder.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/protocol/rest_metadata_examples_test_util.h"
#include "dwixruntime/protocol/server/rest/first_error_test_util.h"

namespace peldor::dwixruntime::protocol::server::rest {
namespace {

using bindings::BindingTypePtr;
using examples::Opt;
using examples::Text;

// An empty content type leaves the header out altogether, which is how the tests send a request
// without a media type. Content-Length is taken before the body is moved away; after the move the
// size would no longer be reliable.
base::http::Request Body(std::string contentType, std::string body) {
  base::http::Request r;
  r.method = "POST";
  if (!contentType.empty()) r.header.Set("Content-Type", contentType);
  r.header.Set("Content-Length", std::to_string(body.size()));
  r.body = std::move(body);
  return r;
}
base::http::Request Json(std::string body) { return Body("application/json", std::move(body)); }
base::http::Request Form(std::string body) {
  return Body("application/x-www-form-urlencoded", std::move(body));
}

// An encoding failure comes back as text in angle brackets, so it shows up as a mismatch in the
// caller's comparison instead of being lost.
std::string Plain(const data::DataValuePtr& v) {
  auto [text, err] = data::serializers::cleanjson::DataValueToJsonEncoder().Encode(v);
  return err ? "<" + err.Text() + ">" : text;
}

// The input after reading `request` into the create operation's "acq_spec", as plain JSON, or the
// first error's text.
std::string Create(const base::http::Request& request) {
  const OperationMetadata create = examples::CreateAcqSpec();
  auto input = data::NewStructValue("operation-input");
  Errors errs = ParseBodyParams(request, "acq_spec", *input, create.RestMetadata());
  return errs.empty() ? Plain(input) : FirstText(errs);
}

// The same bindings serve as the operation's fields and as its parameter types, so a test states
// each field once. An empty bodyName makes Read take the member-wise reader, and bodyFields then
// says which member fills which field.
OperationRestMetadata BodyMapping(BindingMap fields, std::string bodyName,
                                  NameMap bodyFields = {}) {
  BindingMap params = fields;
  return OperationRestMetadata(fields, {}, params, {}, {}, {}, {}, std::move(bodyFields), "",
                               std::move(bodyName), "POST", "/t", "", 200, "", {}, {}, {});
}

std::string Read(const base::http::Request& request, const OperationRestMetadata& m) {
  auto input = data::NewStructValue("operation-input");
  // The mapping decides the reader: a named body parameter takes the whole body, an empty name
  // spreads the members over bodyFields.
  Errors errs = m.BodyParamActualName().empty()
                    ? ParseBodyFieldParams(request, *input, m)
                    : ParseBodyParams(request, m.BodyParamActualName(), *input, m);
  return errs.empty() ? Plain(input) : FirstText(errs);
}

// The content type must match exactly: a charset parameter is enough to refuse the JSON type, and
// so is a missing header when the body is required.
TEST(BodyContentTest, OnlyTheTwoContentTypesAsWholeValues) {
  const std::string spec = R"({"memo":"m","interval":10,"enabled":true,"counters":[1]})";
  EXPECT_EQ(Create(Body("application/json; charset=utf-8", spec)), "Unsupported media type.");
  EXPECT_EQ(Create(Body("", spec)), "Unsupported media type.");

  const OperationRestMetadata optional = BodyMapping({{"o", Opt(Text())}}, "o");
  EXPECT_EQ(Read(Body("", ""), optional), "{}");
  // The plain JSON above omits an unset optional, so this second read looks at the stored value
  // and proves that the field is there but unset.
  auto input = data::NewStructValue("operation-input");
  ASSERT_TRUE(ParseBodyParams(Body("", ""), "o", *input, optional).empty());
  EXPECT_FALSE(input->Optional("o").value->IsSet());

  // With the JSON content type an empty body is malformed JSON, not an absent value. Only the
  // prefix is compared because the rest is the parser's own wording.
  EXPECT_TRUE(Create(Json("")).starts_with("Invalid json content found: ")) << Create(Json(""));
  EXPECT_TRUE(Create(Json("{\"memo\":")).starts_with("Invalid json content found: "));
}

TEST(BodyConversionTest, TheCreateBodyInBothFormsAndItsFieldRules) {
  // The null under "a" is dropped from labels and the unknown member is ignored, so neither
  // appears in the expected text. The encoder's output has its members in alphabetical order,
  // whatever their order in the request.
  const std::string spec =
      R"({"memo":"m","interval":10,"enabled":true,"counters":[1,2],"labels":{"a":null,"b":"x"},)"
      R"("unknown":5})";
  const std::string want =
      R"({"acq_spec":{"counters":[1,2],"enabled":true,"interval":10,"labels":{"b":"x"},"memo":"m"}})";
  EXPECT_EQ(Create(Json(spec)), want);
  // The body may also be wrapped in an object whose one member is the parameter's name; both forms
  // must give the same input.
  EXPECT_EQ(Create(Json(R"({"acq_spec":)" + spec + "}")), want);

  // JSON values must already have the field's type, while form values are text and get converted:
  // "5" in quotes is refused as an INTEGER, but interval=5 becomes 5. Where an array or object has
  // the wrong shape, the message leaves the found type empty.
  struct Case {
    const char* name;
    base::http::Request request;
    std::string want;
  } cases[] = {
      {"json null integer", Json(R"({"interval":null})"),
       "Invalid request body value. Expected data type 'INTEGER' but got 'null'"},
      {"json text integer", Json(R"({"interval":"5"})"),
       "Invalid request body value. Expected data type 'INTEGER' but got 'string'"},
      {"form integer", Form("interval=5"), R"({"acq_spec":{"interval":5}})"},
      {"form boolean", Form("enabled=True"), R"({"acq_spec":{"enabled":true}})"},
      {"json text boolean", Json(R"({"enabled":"True"})"),
       "Invalid request body value. Expected data type 'BOOLEAN' but got 'string'"},
      {"form double", Form("weight=x"),
       "Invalid request body value. Expected data type 'FLOAT' but got 'string'"},
      {"distinct set", Json(R"({"counters":[1,2]})"), R"({"acq_spec":{"counters":[1,2]}})"},
      {"array for structure", Json("[1]"),
       "Invalid request body value. Expected data type 'STRUCTURE' but got ''"},
      {"object for list", Json(R"({"counters":{}})"),
       "Invalid request body value. Expected data type 'SET' but got ''"},
  };
  for (const Case& c : cases) EXPECT_EQ(Create(c.request), c.want) << c.name;

  const OperationMetadata create = examples::CreateAcqSpec();
  auto input = data::NewStructValue("operation-input");
  // The set [1,2] passes above, but 1 beside the text "1" is refused. The whole error list is
  // turned into one error here, which adds the leading failure text to the message.
  Errors repeated =
      ParseBodyParams(Json(R"({"counters":[1,"1"]})"), "acq_spec", *input, create.RestMetadata());
  EXPECT_EQ(bindings::DWIXerrorsToError(repeated).Text(),
            " Request process params failure: Invalid SET value passed");
}

TEST(BodyConversionTest, MapsOpaqueValuesAndBlobs) {
  // This map's values are plain text, so a null value is an error, unlike in labels above, where
  // it is dropped.
  auto strictMap = bindings::NewMapType(
      Text(), Text(), base::reflect::TypeOf<std::map<std::string, std::string>>());
  const OperationRestMetadata m = BodyMapping({{"m", strictMap},
                                               {"o", std::make_shared<bindings::OpaqueType>()},
                                               {"b", std::make_shared<bindings::BlobType>()}},
                                              "", {{"m", "m"}, {"o", "o"}, {"b", "b"}});
  EXPECT_EQ(Read(Json(R"({"m":{"a":null}})"), m),
            "Parsing failed because of 'Invalid Map value was provided'");
  EXPECT_EQ(Read(Json(R"({"m":[]})"), m),
            "Parsing failed because of 'Invalid MAP key/value was provided'");
  EXPECT_EQ(Read(Json(R"({"o":null})"), m),
            "Parsing failed because of 'Invalid value was provided'");
  EXPECT_EQ(Read(Json(R"({"o":{"k":[1]},"m":{"a":"x"},"b":"aGk="})"), m),
            R"({"b":"aGk=","m":{"a":"x"},"o":{"k":[1]}})");
  // A malformed blob fails with the decoder's own error, not a runtime message.
  auto input = data::NewStructValue("operation-input");
  Errors blob = ParseBodyFieldParams(Json(R"({"b":"a?"})"), *input, m);
  ASSERT_EQ(blob.size(), 1u);
  EXPECT_EQ(l10n::AsRuntimeError(blob.front()), nullptr);
}

TEST(BodyFieldsTest, MembersFillTheirFields) {
  // Here the key is the member's name in the body and the value is the field it fills: member "m"
  // goes to "memo" and "n" to "count".
  const OperationRestMetadata fields =
      BodyMapping({{"memo", Opt(Text())}, {"count", std::make_shared<bindings::IntegerType>()}}, "",
                  {{"m", "memo"}, {"n", "count"}});
  EXPECT_EQ(Read(Json(R"({"m":"x","n":3})"), fields), R"({"count":3,"memo":"x"})");
  // The missing "n" raises no error although count is not optional, and an unmapped member is
  // tolerated when its value is null. With a real value, as in the next case, it is refused by
  // name.
  EXPECT_EQ(Read(Json(R"({"m":"x","extra":null})"), fields), R"({"memo":"x"})");
  EXPECT_EQ(Read(Json(R"({"extra":1})"), fields), "Unsupported property with name: extra.");
  // A null body is refused because count is not optional; the mapping below, with only an optional
  // field, accepts the same body as empty.
  EXPECT_EQ(Read(Json("null"), fields), "Body Field data is not of type Map");
  EXPECT_EQ(Read(Json("[1]"), fields), "Body Field data is not of type Map");
  EXPECT_EQ(Read(Form("=x"), fields),
            "Error when parsing request body, 'Form URL encoded body contained key-value pair "
            "with no key.'");
  // The bad percent escape fails the whole form, even though "m" is well formed.
  EXPECT_EQ(Read(Form("m=a+b&n=%zz"), fields).rfind("Error when parsing request body, ", 0), 0u);

  const OperationRestMetadata optionalOnly =
      BodyMapping({{"memo", Opt(Text())}}, "", {{"m", "memo"}});
  EXPECT_EQ(Read(Json("null"), optionalOnly), "{}");
  EXPECT_EQ(Read(Form("m=a+b"), optionalOnly), R"({"memo":"a b"})");
}

TEST(BodyParamsTest, ADottedNameUnderAnOptionalStructureMayBeEmpty) {
  const OperationRestMetadata dotted =
      BodyMapping({{"filter", Opt(examples::AcqSpecFilterBindingType())}}, "filter.page");
  // With no body the optional structure is not created at all, so the input stays without fields.
  auto input = data::NewStructValue("operation-input");
  ASSERT_TRUE(ParseBodyParams(Body("", ""), "filter.page", *input, dotted).empty());
  EXPECT_TRUE(input->Fields().empty());

  // The dotted path has its own binding beside that of its parent: one types the value, the other
  // tells which structure to create around it.
  BindingMap params = {{"filter", Opt(examples::AcqSpecFilterBindingType())},
                       {"filter.page", Opt(Text())}};
  const OperationRestMetadata withPage(params, {}, params, {}, {}, {}, {}, {}, "", "filter.page",
                                       "POST", "/t", "", 200, "", {}, {}, {});
  EXPECT_EQ(Read(Json(R"("p1")"), withPage), R"({"filter":{"page":"p1"}})");
}

TEST(BodyParamsTest, DeeplyNestedBodiesFail) {
  const OperationRestMetadata any =
      BodyMapping({{"v", std::make_shared<bindings::OpaqueType>()}}, "v");
  // Both depths are above the default limit of 1000, so they must end in an ordinary error; the
  // larger one would be a hard test for unbounded recursion.
  for (size_t depth : {5000u, 100000u}) {
    const std::string body = std::string(depth, '[') + std::string(depth, ']');
    auto input = data::NewStructValue("operation-input");
    Errors errs = ParseBodyParams(Json(body), "v", *input, any);
    EXPECT_EQ(FirstId(errs), "dwix.protocol.server.rest.invalid_json_content") << depth;
  }
  // The limit is a setting.
  const std::string body = std::string(50, '[') + std::string(50, ']');
  auto input = data::NewStructValue("operation-input");
  EXPECT_TRUE(ParseBodyParams(Json(body), "v", *input, any).empty());
  // Fifty levels pass under the default and fail under a limit of 10. The input is reused because
  // only the error matters here.
  EXPECT_EQ(FirstId(ParseBodyParams(Json(body), "v", *input, any, {.maxDepth = 10})),
            "dwix.protocol.server.rest.invalid_json_content");
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::server::rest
