/*
 * Turns the written API document into the form the server is built from. Flatten parses the text,
 * walks the whole tree with Expand and writes it back, so shared parameters and responses stand
 * inline where they were referenced. EmbeddedDocument runs that over the embedded text, has the
 * flat result analyzed, then puts the written text back as what is served. Each step hands its
 * error straight to the caller, with no partial result.
 */
#include "rest/restapi/embedded_spec.h"

#include <vector>

#include "base/json/parse.h"
#include "base/json/value.h"
#include "base/json/write.h"

namespace peldor::rest::restapi {
namespace {

namespace json = base::json;

// Both prefixes end in a slash, so cutting one off leaves the bare name: "#/parameters/p" gives
// "p".
constexpr std::string_view kSharedParameter = "#/parameters/";
constexpr std::string_view kSharedResponse = "#/responses/";

// What a reference names under `section` of the document root; null when nothing.
const json::Value* Target(const json::Value& root, std::string_view section,
                          std::string_view name) {
  const json::Value* shared = root.Find(section);
  return shared != nullptr && shared->IsObject() ? shared->Find(name) : nullptr;
}

// Rebuilds `v` depth first, keeping the order of items and members; `root` stays the whole
// document at every depth, since references are looked up from its top. The first error ends the
// walk.
base::Result<json::Value> Expand(const json::Value& v, const json::Value& root) {
  if (v.IsArray()) {
    std::vector<json::Value> items;
    for (const json::Value& item : v.items()) {
      auto [expanded, err] = Expand(item, root);
      if (err) return {{}, err};
      items.push_back(std::move(expanded));
    }
    return {json::Value::Array(std::move(items)), {}};
  }
  if (!v.IsObject()) return {v, {}};
  const json::Value* ref = v.Find("$ref");
  // An object with other members beside "$ref" is not taken as a reference: it is rebuilt member
  // by member, its "$ref" text kept.
  if (ref != nullptr && ref->IsString() && v.members().size() == 1) {
    const std::string_view text = ref->text();
    const json::Value* target = nullptr;
    if (text.starts_with(kSharedParameter)) {
      target = Target(root, "parameters", text.substr(kSharedParameter.size()));
    } else if (text.starts_with(kSharedResponse)) {
      target = Target(root, "responses", text.substr(kSharedResponse.size()));
    } else {
      // References of other kinds, such as "#/definitions/E", pass through unchanged.
      return {v, {}};
    }
    if (target == nullptr) {
      return {{}, base::Error::New("reference " + std::string(text) + " names nothing")};
    }
    // A shared parameter or response refers to definitions only, never to its own kind.
    return {*target, {}};
  }
  std::vector<json::Value::Member> members;
  for (const json::Value::Member& member : v.members()) {
    auto [expanded, err] = Expand(member.second, root);
    if (err) return {{}, err};
    members.emplace_back(member.first, std::move(expanded));
  }
  return {json::Value::Object(std::move(members)), {}};
}

}  // namespace

base::Result<std::string> Flatten(std::string_view text) {
  auto [root, err] = json::Parse(text);
  if (err) return {{}, err};
  auto [flat, expandErr] = Expand(root, root);
  if (expandErr) return {{}, expandErr};
  json::WriteOptions options;
  options.escape_html = false;  // the document's texts stay as written
  return {json::Write(flat, options), {}};
}

base::Result<std::string> FlatSwaggerJSON() { return Flatten(SwaggerJSON); }

base::Result<std::shared_ptr<const base::openapi::server::Document>> EmbeddedDocument() {
  auto [flat, err] = FlatSwaggerJSON();
  if (err) return {nullptr, err};
  auto [analyzed, analyzeErr] = base::openapi::server::Analyze(std::move(flat));
  if (analyzeErr) return {nullptr, analyzeErr};
  // A non-const copy, so that `raw` can be set before the pointer becomes one to const.
  auto document = std::make_shared<base::openapi::server::Document>(*analyzed);
  document->raw = std::string(SwaggerJSON);
  return {std::move(document), {}};
}

}  // namespace peldor::rest::restapi
