#include "base/openapi/server/document.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/json/parse.h"

namespace peldor::base::openapi::server {
namespace {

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

Result<std::vector<std::string>> Texts(const json::Value& v, std::string_view what) {
  if (!v.IsArray()) return {{}, Error::New(std::string(what) + " is not a list")};
  std::vector<std::string> out;
  for (const json::Value& item : v.items()) {
    if (!item.IsString()) return {{}, Error::New(std::string(what) + " holds a non-text")};
    out.push_back(item.text());
  }
  return {std::move(out), {}};
}

Result<std::vector<SecurityRequirement>> Requirements(const json::Value& v) {
  if (!v.IsArray()) return {{}, Error::New("security is not a list")};
  std::vector<SecurityRequirement> out;
  for (const json::Value& alternative : v.items()) {
    if (!alternative.IsObject()) return {{}, Error::New("a security requirement is no object")};
    SecurityRequirement names;
    for (const auto& [name, scopes] : alternative.members()) names.push_back(name);
    out.push_back(std::move(names));
  }
  return {std::move(out), {}};
}

struct Defaults {
  std::vector<SecurityRequirement> security;
  std::vector<std::string> consumes;
  std::vector<std::string> produces;
};

Error ReadOperation(const std::string& path, std::string_view method, const json::Value& op,
                    const Defaults& defaults, Document& doc) {
  if (!op.IsObject()) return Error::New("operation " + std::string(method) + " " + path);
  Operation out{Upper(method),
                path,
                TextOf(op.Find("operationId")),
                TextOf(op.Find("summary")),
                defaults.security,
                defaults.consumes,
                defaults.produces};
  if (const json::Value* s = op.Find("security")) {
    auto [list, err] = Requirements(*s);
    if (err) return err;
    out.security = std::move(list);
  }
  if (const json::Value* c = op.Find("consumes")) {
    auto [list, err] = Texts(*c, "consumes");
    if (err) return err;
    out.consumes = std::move(list);
  }
  if (const json::Value* p = op.Find("produces")) {
    auto [list, err] = Texts(*p, "produces");
    if (err) return err;
    out.produces = std::move(list);
  }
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
  doc.base_path = TextOf(root.Find("basePath"));
  while (!doc.base_path.empty() && doc.base_path.back() == '/') doc.base_path.pop_back();
  Defaults defaults;
  if (const json::Value* v = root.Find("schemes")) {
    auto [list, err] = Texts(*v, "schemes");
    if (err) return err;
    doc.schemes = std::move(list);
  }
  if (const json::Value* v = root.Find("consumes")) {
    auto [list, err] = Texts(*v, "consumes");
    if (err) return err;
    defaults.consumes = std::move(list);
  }
  if (const json::Value* v = root.Find("produces")) {
    auto [list, err] = Texts(*v, "produces");
    if (err) return err;
    defaults.produces = std::move(list);
  }
  if (const json::Value* v = root.Find("security")) {
    auto [list, err] = Requirements(*v);
    if (err) return err;
    defaults.security = std::move(list);
  }
  if (const json::Value* defs = root.Find("securityDefinitions")) {
    for (const auto& [name, def] : defs->members()) {
      doc.security_definitions[name] = {TextOf(def.Find("type")), TextOf(def.Find("name")),
                                        TextOf(def.Find("in"))};
    }
  }
  if (const json::Value* paths = root.Find("paths")) {
    for (const auto& [path, item] : paths->members()) {
      for (const auto& [key, op] : item.members()) {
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
  doc->raw = std::move(json);
  return {std::move(doc), {}};
}

}  // namespace peldor::base::openapi::server
