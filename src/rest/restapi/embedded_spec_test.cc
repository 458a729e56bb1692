// The embedded document against the operation table the code routes by: every operation of the
// document is a row of the table with the same method, path, tag, parameters and security, and
// the flattened form holds the shared parameters and responses in place of the references.
#include "rest/restapi/embedded_spec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/json/parse.h"
#include "base/json/value.h"
#include "rest/restapi/operations/operation_table.h"

namespace peldor::base::openapi::server {
// GoogleTest finds this by argument-dependent lookup, so it must stay in ParamInfo's own
// namespace. It makes a failed comparison of parameter lists readable.
void PrintTo(const ParamInfo& p, std::ostream* os) {
  *os << p.name << " in " << p.in << (p.required ? " (required)" : "");
}
}  // namespace peldor::base::openapi::server

namespace peldor::rest::restapi {
namespace {

namespace json = base::json;
namespace server = base::openapi::server;
using operations::OperationEntry;

// EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in void
// functions. After a parse error the test therefore runs on with whatever value came back.
json::Value Parsed(std::string_view text) {
  auto [v, err] = json::Parse(text);
  EXPECT_FALSE(err) << err.Text();
  return v;
}

// Member names in the order members() yields them, so comparisons against a list also check order.
std::vector<std::string> Names(const json::Value& object) {
  std::vector<std::string> out;
  for (const auto& member : object.members()) out.push_back(member.first);
  return out;
}

// Needed because the table's methods are matched against the document's lower-case keys. The cast
// to unsigned char matters: std::tolower is undefined for negative values other than EOF.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A security value is a list of alternatives, each an object keyed by scheme name. The names come
// out as one list in order: [{"Basic": []}, {"SessionID": []}] gives {"Basic", "SessionID"}.
std::vector<std::string> Schemes(const json::Value& security) {
  std::vector<std::string> out;
  for (const json::Value& alternative : security.items()) {
    for (const auto& member : alternative.members()) out.push_back(member.first);
  }
  return out;
}

// Reads the written text, not the flat one. Adding or removing a path, operation, tag or shared
// part in the document means changing the expectations here too.
TEST(EmbeddedSpecTest, HoldsTheAPIsPartsInTheirNumbersAndOrder) {
  const json::Value doc = Parsed(SwaggerJSON);
  EXPECT_EQ(doc.Find("swagger")->text(), "2.0");
  EXPECT_EQ(doc.Find("info")->Find("title")->text(), "Peldor API");
  EXPECT_EQ(doc.Find("info")->Find("version")->text(), "0.33.0");
  EXPECT_EQ(doc.Find("host")->text(), "localhost");
  EXPECT_EQ(doc.Find("basePath")->text(), "/stats");
  EXPECT_EQ(Schemes(*doc.Find("security")),
            (std::vector<std::string>{"Basic", "SAMLToken", "SessionID"}));
  EXPECT_EQ(Names(*doc.Find("securityDefinitions")),
            (std::vector<std::string>{"Basic", "SAMLToken", "SessionID"}));
  std::vector<std::string> tags;
  for (const json::Value& tag : doc.Find("tags")->items()) tags.push_back(tag.Find("name")->text());
  EXPECT_EQ(tags,
            (std::vector<std::string>{"rsrcTypes", "metrics", "counters", "rsrcAddrSchemas",
                                      "acqSpecs", "retentions", "data", "rsrcAddrs", "configStatus",
                                      "providers", "health", "introspection", "login", "logout"}));
  // Every member of a path counts as an operation, so a path with "get" and "post" adds two; that
  // is how 29 paths hold 35 operations.
  size_t operations = 0;
  for (const auto& path : doc.Find("paths")->members()) operations += path.second.members().size();
  EXPECT_EQ(doc.Find("paths")->members().size(), 29u);
  EXPECT_EQ(operations, 35u);
  EXPECT_EQ(doc.Find("parameters")->members().size(), 14u);
  EXPECT_EQ(doc.Find("responses")->members().size(), 11u);
  EXPECT_EQ(doc.Find("definitions")->members().size(), 45u);
}

// Checks both directions: first each table row is looked up in the flat document and compared,
// then each operation of the document is looked up among the rows collected on the way.
TEST(EmbeddedSpecTest, EveryOperationOfTheDocumentIsARowOfTheTable) {
  auto [flat, err] = FlatSwaggerJSON();
  ASSERT_FALSE(err) << err.Text();
  const json::Value doc = Parsed(flat);
  // The document-wide schemes, which apply to an operation that declares no "security" of its own.
  const std::vector<std::string> global = Schemes(*doc.Find("security"));
  std::set<std::string> rows;
  for (const OperationEntry& entry : operations::Operations()) {
    SCOPED_TRACE(std::string(entry.id));
    // The key joins method and path, such as "GET /acq-specs"; the second pass builds the same
    // form from the document.
    rows.insert(std::string(entry.method) + " " + std::string(entry.path));
    const json::Value* path = doc.Find("paths")->Find(entry.path);
    ASSERT_NE(path, nullptr);
    const json::Value* op = path->Find(Lower(entry.method));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->Find("operationId")->text(), entry.id);
    // Only the first tag is compared with the row.
    EXPECT_EQ(op->Find("tags")->items().at(0).text(), entry.tag);

    std::vector<server::ParamInfo> documented;
    if (const json::Value* params = op->Find("parameters")) {
      for (const json::Value& p : params->items()) {
        // ASSERT, since a reference left in place has no "name" or "in" for the lines below to
        // read.
        ASSERT_EQ(p.Find("$ref"), nullptr) << "not flattened";
        // A parameter without "required" counts as optional.
        const json::Value* required = p.Find("required");
        documented.push_back({p.Find("name")->text(), p.Find("in")->text(),
                              required != nullptr && required->AsBool()});
      }
    }
    // Compares vectors, so the row must list its parameters in the document's order as well.
    EXPECT_EQ(documented, entry.params());

    // An operation's own list replaces the global one rather than adding to it; an empty list of
    // its own means no schemes are expected.
    const json::Value* own = op->Find("security");
    const std::vector<std::string> security = own != nullptr ? Schemes(*own) : global;
    EXPECT_EQ(security, std::vector<std::string>(entry.security.begin(), entry.security.end()));
    for (const auto& response : op->Find("responses")->members()) {
      EXPECT_EQ(response.second.Find("$ref"), nullptr) << "not flattened";
      EXPECT_NE(response.second.Find("description"), nullptr);
    }
  }
  size_t documented = 0;
  for (const auto& path : doc.Find("paths")->members()) {
    for (const auto& method : path.second.members()) {
      ++documented;
      std::string upper(method.first);
      // Document keys are lower case while the rows hold the table's method text, so "get" must
      // become "GET" to match.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_TRUE(rows.contains(upper + " " + std::string(path.first))) << path.first;
    }
  }
  // Catches duplicate rows, which the set hides: 36 rows with one repeated would still leave 35
  // keys, but the sizes would differ.
  EXPECT_EQ(documented, operations::Operations().size());
}

// One small document covers both shared kinds, a definition reference nested inside a shared
// response, and the two ways of failing.
TEST(EmbeddedSpecTest, FlatteningReplacesSharedReferencesOnly) {
  auto [flat, err] = Flatten(R"({
    "parameters": {"p": {"name": "p", "in": "query", "type": "string"}},
    "responses": {"R": {"description": "<bad> & worse", "schema": {"$ref": "#/definitions/E"}}},
    "paths": {"/x": {"get": {
      "parameters": [{"$ref": "#/parameters/p"}],
      "responses": {"500": {"$ref": "#/responses/R"}}}}}
  })");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(Parsed(flat).Find("paths")->Find("/x")->Find("get")->Find("parameters")->items().at(0),
            Parsed(R"({"name": "p", "in": "query", "type": "string"})"));
  // Searches the output text rather than a parsed value, because parsing would undo any escaping
  // of "<", ">" and "&". The match also needs the output to have no spaces between tokens and the
  // nested definition reference to be left alone.
  EXPECT_NE(
      flat.find(R"("500":{"description":"<bad> & worse","schema":{"$ref":"#/definitions/E"}})"),
      std::string::npos)
      << flat;

  // There is no "parameters" section at the root here, so the lookup already fails at the section.
  // The error arises several levels down and must reach the caller unchanged.
  auto [none, missing] = Flatten(R"({"paths": {"/x": {"get": {"parameters": [
    {"$ref": "#/parameters/nowhere"}]}}}})");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.Text(), "reference #/parameters/nowhere names nothing");
  // Malformed text fails in the parser, before any reference is looked at.
  auto [broken, parseErr] = Flatten("{");
  EXPECT_TRUE(parseErr);
}

TEST(EmbeddedSpecTest, TheDocumentObjectRoutesByTheFlatFormAndServesTheWrittenOne) {
  auto [document, err] = EmbeddedDocument();
  ASSERT_FALSE(err) << err.Text();
  // `raw` must equal the embedded text exactly, references included, although the fields below
  // come from analyzing the flat form.
  EXPECT_EQ(document->raw, SwaggerJSON);
  EXPECT_EQ(document->base_path, "/stats");
  EXPECT_EQ(document->title, "Peldor API");
  EXPECT_EQ(document->operations.size(), 35u);
  EXPECT_EQ(document->security_definitions.at("SessionID").name, "tuvora-saltrim-api-session-id");
  EXPECT_EQ(document->security_definitions.at("SAMLToken").in, "header");
}

}  // namespace
}  // namespace peldor::rest::restapi
