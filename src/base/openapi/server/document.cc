/*
 * Turns the JSON text of an API description into the Document that the runtime routes by. Analyze
 * parses the text and passes the root to Read, which collects the document-wide defaults before it
 * walks the paths, because ReadOperation starts each operation from a copy of them. The first
 * error ends the reading, and Analyze then returns no document.
 */
#include "base/openapi/server/document.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/json/parse.h"

namespace peldor::base::openapi::server {
namespace {

// Lower case, as the keys of a path item are written; the comparison is exact.
constexpr std::array<std::string_view, 7> kMethods = {"get",     "put",  "post", "delete",
                                                      "options", "head", "patch"};

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string TextOf(const json::Value* v) { return v != nullptr ? v->text() : std::string(); }

// The list of texts under `key` of `object` into `out`; `out` is left alone without one.
Error ReadTexts(const json::Value& object, std::string_view key, std::vector<std::string>& out) {
  const json::Value* v = object.Find(key);
  if (v == nullptr) return {};
  if (!v->IsArray()) return Error::New(std::string(key) + " is not a list");
  // `out` may hold inherited defaults, so a list that is present replaces them instead of adding
  // to them; an empty one leaves nothing.
  out.clear();
  for (const json::Value& item : v->items()) {
    if (!item.IsString()) return Error::New(std::string(key) + " holds a non-text");
    out.push_back(item.text());
  }
  return {};
}

// The security requirement under "security" of `object` into `out`; `out` is left alone without
// one (an empty list is one: no authentication).
Error ReadRequirements(const json::Value& object, std::vector<SecurityRequirement>& out) {
  const json::Value* v = object.Find("security");
  if (v == nullptr) return {};
  if (!v->IsArray()) return Error::New("security is not a list");
  out.clear();
  for (const json::Value& alternative : v->items()) {
    if (!alternative.IsObject()) return Error::New("a security requirement is no object");
    SecurityRequirement names;
    // Names in one object belong together, separate objects are alternatives: [{"Basic": []},
    // {"Key": []}] gives two requirements of one name each. The scopes are not kept.
    for (const auto& [name, scopes] : alternative.members()) names.push_back(name);
    out.push_back(std::move(names));
  }
  return {};
}

struct Defaults {
  std::vector<SecurityRequirement> security;
  std::vector<std::string> consumes;
  std::vector<std::string> produces;
};

Error ReadOperation(const std::string& path, std::string_view method, const json::Value& op,
                    const Defaults& defaults, Document& doc) {
  if (!op.IsObject()) return Error::New("operation " + std::string(method) + " " + path);
  // The values follow the field order of Operation. Several neighbours share a type, so reordering
  // the fields there could mix them up without a compile error.
  Operation out{Upper(method),
                path,
                TextOf(op.Find("operationId")),
                TextOf(op.Find("summary")),
                defaults.security,
                defaults.consumes,
                defaults.produces};
  if (Error err = ReadRequirements(op, out.security)) return err;
  if (Error err = ReadTexts(op, "consumes", out.consumes)) return err;
  if (Error err = ReadTexts(op, "produces", out.produces)) return err;
  doc.operations.push_back(std::move(out));
  return {};
}

Error Read(const json::Value& root, Document& doc) {
  if (!root.IsObject() || TextOf(root.Find("swagger")) != "2.0") {
    return Error::New("not an OpenAPI 2.0 document");
  }
  if (const json::Value* info = root.Find("info")) {
    doc.title = TextOf(info->Find("title"));
    doc.version = TextOf(info->Find("version"));
    doc.description = TextOf(info->Find("description"));
  }
  // "/api/" becomes "/api" and "/" becomes empty, so that a template, which starts with a slash,
  // can simply be appended.
  doc.base_path = TextOf(root.Find("basePath"));
  while (!doc.base_path.empty() && doc.base_path.back() == '/') doc.base_path.pop_back();
  Defaults defaults;
  if (Error err = ReadTexts(root, "schemes", doc.schemes)) return err;
  if (Error err = ReadTexts(root, "consumes", defaults.consumes)) return err;
  if (Error err = ReadTexts(root, "produces", defaults.produces)) return err;
  if (Error err = ReadRequirements(root, defaults.security)) return err;
  if (const json::Value* defs = root.Find("securityDefinitions")) {
    for (const auto& [name, def] : defs->members()) {
      doc.security_definitions[name] = {TextOf(def.Find("type")), TextOf(def.Find("name")),
                                        TextOf(def.Find("in"))};
    }
  }
  if (const json::Value* paths = root.Find("paths")) {
    for (const auto& [path, item] : paths->members()) {
      for (const auto& [key, op] : item.members()) {
        // A path item may also hold keys that are no methods, such as "parameters"; these are
        // skipped, not refused.
        if (std::find(kMethods.begin(), kMethods.end(), key) == kMethods.end()) continue;
        if (Error err = ReadOperation(path, key, op, defaults, doc)) return err;
      }
    }
  }
  return {};
}

}  // namespace

Result<std::shared_ptr<const Document>> Analyze(std::string json) {
  json::ParseOptions options;
  options.max_depth = 1000;
  auto [root, err] = json::Parse(json, options);
  if (err) return {nullptr, Error::Wrap(err, "API document: " + err.Text())};
  auto doc = std::make_shared<Document>();
  if (Error readErr = Read(root, *doc)) {
    return {nullptr, Error::Wrap(readErr, "API document: " + readErr.Text())};
  }
  // Moved only once parsing and reading are done with the text, which is thus kept exactly as
  // given.
  doc->raw = std::move(json);
  return {std::move(doc), {}};
}

}  // namespace peldor::base::openapi::server
