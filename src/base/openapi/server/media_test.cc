/*
 * Checks the request-reading helpers of the server runtime: content types, negotiation, the JSON
 * producer, query values and the analysis of an API document. The first two tests run tables of
 * cases and print the input on a failure, so a broken row can be told from the others. The rest
 * call the code directly on small literals.
 */
#include "base/openapi/server/media.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/openapi/server/document.h"
#include "base/openapi/server/query.h"

namespace peldor::base::openapi::server {
namespace {

// An error is expected together with an empty type, so a failed parse must not hand back a
// half-read one. The quoted "a;b" row shows that a semicolon inside quotes does not end the
// parameter.
TEST(MediaTypes, ContentTypesParseToTheirLowerCaseTypeOrNameWhatIsWrong) {
  const struct {
    std::string value;
    std::string type;
    std::string error;
  } cases[] = {
      {"application/json", "application/json", ""},
      {" Application/JSON ; charset=UTF-8 ;", "application/json", ""},
      {"text/plain; name=\"a;b\"", "text/plain", ""},
      {"", "", "mime: no media type"},
      {"; charset=utf-8", "", "mime: no media type"},
      {"a b", "", "mime: expected slash after first token"},
      {"application/", "", "mime: expected token after slash"},
      {"application/json x", "", "mime: unexpected content after media subtype"},
      {"application/json; charset", "", "mime: invalid media parameter"},
      {"application/json; q=\"open", "", "mime: invalid media parameter"},
  };
  for (const auto& c : cases) {
    auto [type, err] = ParseMediaType(c.value);
    EXPECT_EQ(type, c.type) << c.value;
    EXPECT_EQ(err ? err.Text() : "", c.error) << c.value;
  }
}

TEST(MediaTypes, NegotiationTakesTheBestQualityAndTheMostSpecificRange) {
  const std::vector<std::string> json = {"application/json"};
  const std::vector<std::string> two = {"application/json", "text/plain"};
  const struct {
    std::vector<std::string> accept;
    std::vector<std::string> offers;
    std::string fallback;
    std::string chosen;
  } cases[] = {
      {{}, two, "", "application/json"},
      {{"text/plain"}, json, "", ""},
      {{"text/plain"}, json, "application/json", "application/json"},
      {{"*/*"}, json, "", "application/json"},
      {{"application/*"}, json, "", "application/json"},
      {{"Application/JSON"}, json, "", "application/json"},
      {{"text/plain;q=0.5, application/json;q=0.4"}, two, "", "text/plain"},
      {{"*/*;q=0.9", "text/plain"}, two, "", "text/plain"},
      {{"*/*, application/json;q=0"}, two, "", "text/plain"},
      {{"application/json;q=0"}, json, "", ""},
      {{"application/json;q=x"}, json, "", "application/json"},
  };
  for (const auto& c : cases) {
    http::Header h;
    for (const std::string& a : c.accept) h.Add("Accept", a);
    EXPECT_EQ(NegotiateContentType(h, c.offers, c.fallback), c.chosen)
        << (c.accept.empty() ? "" : c.accept.front());
  }
}

TEST(MediaTypes, TheJSONProducerEndsWithALineFeedAndKeepsHtmlCharacters) {
  std::string text = "a <b> & c";
  std::string out;
  // The producer returns an error that is false on success, hence the negated assertion.
  ASSERT_FALSE(JSONProducer()(out, reflect::Value::Of(text)));
  EXPECT_EQ(out, "\"a <b> & c\"\n");
}

TEST(RequestQueries, ValuesComeDecodedInOrderAndBadPairsAreSkipped) {
  // "b+c%21" decodes to "b c!", and the bare "cid" adds the empty value. "cid=%zz" is dropped for
  // its value and "%zz=1" for its key, without disturbing the pairs around them.
  EXPECT_EQ(QueryValues("cid=a&x=1&cid=b+c%21&cid&cid=%zz&%zz=1&type.XYZ=t", "cid"),
            (std::vector<std::string>{"a", "b c!", ""}));
  // The dot in the key is an ordinary character.
  EXPECT_EQ(QueryValues("type.XYZ=t", "type.XYZ"), (std::vector<std::string>{"t"}));
  EXPECT_TRUE(QueryValues("", "cid").empty());
}

// The document sets defaults for `produces` and `security`, and the operations either leave them
// out or replace them. "Basic" and "Other" have no security definition, and the analysis still
// succeeds.
TEST(Documents, OperationsTakeTheirOwnSecurityAndMediaTypesElseTheDocuments) {
  auto [doc, err] = Analyze(R"({
    "swagger": "2.0", "info": {"title": "T", "version": "9"}, "basePath": "/base/",
    "produces": ["application/json"],
    "security": [{"Basic": []}, {"Key": [], "Other": []}],
    "securityDefinitions": {"Key": {"type": "apiKey", "name": "k", "in": "query"}},
    "paths": {
      "/a": {"parameters": [], "get": {"operationId": "getA"},
             "post": {"operationId": "postA", "security": [], "produces": ["text/plain"]}},
      "/": {"delete": {"operationId": "root", "consumes": ["application/x"]}}
    }})");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(doc->title, "T");
  // The trailing slash of "/base/" is gone.
  EXPECT_EQ(doc->base_path, "/base");
  // Three operations: the "parameters" entry beside "get" and "post" is not taken for a method.
  // The assertion also guards the indexing below.
  ASSERT_EQ(doc->operations.size(), 3u);
  const Operation& getA = doc->operations[0];
  EXPECT_EQ(getA.method, "GET");
  EXPECT_EQ(getA.id, "getA");
  // The outer list holds alternatives as written; the two schemes of one object stay together in
  // one requirement.
  EXPECT_EQ(getA.security, (std::vector<SecurityRequirement>{{"Basic"}, {"Key", "Other"}}));
  EXPECT_EQ(getA.produces, std::vector<std::string>{"application/json"});
  EXPECT_TRUE(getA.consumes.empty());
  // An empty list of its own replaces the document's security, unlike a missing one, which
  // inherits it as getA does.
  EXPECT_TRUE(doc->operations[1].security.empty());
  EXPECT_EQ(doc->operations[1].produces, std::vector<std::string>{"text/plain"});
  // "/" comes last, as in the document; sorting by path would have put it first.
  EXPECT_EQ(doc->operations[2].path, "/");
  EXPECT_EQ(doc->operations[2].consumes, std::vector<std::string>{"application/x"});
  EXPECT_EQ(doc->security_definitions.at("Key").in, "query");

  // Three ways to fail: broken JSON, a wrong version, and a `security` that is an object where a
  // list belongs.
  EXPECT_TRUE(Analyze("{").err);
  EXPECT_EQ(Analyze(R"({"swagger":"3.0"})").err.Text(),
            "API document: not an OpenAPI 2.0 document");
  EXPECT_TRUE(Analyze(R"({"swagger":"2.0","security":{}})").err);
}

}  // namespace
}  // namespace peldor::base::openapi::server
