/*
 * Builds REST addresses and turns them into requests. The With methods edit the address `u` in
 * place and return the same Resource, so calls chain; WithAction is a parameter and goes through
 * WithParam, which rebuilds the whole query. Request copies the finished address and encodes the
 * body at once. It cannot return an error, so a failed encoding is stored as a reader that fails
 * when the request is sent.
 */
#include "torvane/dwix/rest/resource.h"

#include <map>
#include <utility>
#include <vector>

#include "base/json/encode.h"

namespace peldor::torvane::dwix::rest {
namespace {

bool unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// A query component in the form form-encoded queries use: a space as "+", other bytes outside
// the unreserved set as "%XX".
std::string queryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (unreserved(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      // char may be signed, and a negative value would index outside kHex. As unsigned, the byte
      // 0xC3 gives "%C3".
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace

encodedBody encode(base::reflect::Value value) {
  auto [text, err] = base::json::Marshal(value);
  if (err) return {"", std::make_shared<errorReader>(std::move(err))};
  text += '\n';
  return {std::move(text), nullptr};
}

Resource& Resource::WithID(std::string_view id) {
  u.set_path(std::string(u.path()) + "/id:" + std::string(id));
  return *this;
}

Resource& Resource::WithAction(std::string_view action) { return WithParam("~action", action); }

Resource& Resource::WithParam(std::string_view name, std::string_view value) {
  std::map<std::string, std::vector<std::string>> values;
  for (auto param : u.params()) {
    // A parameter without "=" is kept with an empty value, so "flag" is written back as "flag=".
    values[std::string(param.key)].push_back(param.has_value ? std::string(param.value) : "");
  }
  // Assigning a one-element list drops earlier values of this name; repeated values of other names
  // keep their order.
  values[std::string(name)] = {std::string(value)};
  std::string query;
  for (const auto& [key, list] : values) {
    for (const std::string& v : list) {
      if (!query.empty()) query += '&';
      query += queryEscape(key) + "=" + queryEscape(v);
    }
  }
  u.set_encoded_query(query);
  return *this;
}

HTTPRequest Resource::Request(std::string_view method, base::reflect::Value body) const {
  HTTPRequest request;
  request.http.method = std::string(method);
  request.http.url = String();
  if (body) {
    encodedBody encoded = encode(body);
    if (encoded.failed) {
      request.failingBody = std::move(encoded.failed);
      // A plain pointer: failingBody owns the reader and, being shared, keeps it alive in copies
      // of the request.
      request.http.body_source = request.failingBody.get();
    } else {
      request.http.body = std::move(encoded.text);
    }
  }
  return request;
}

}  // namespace peldor::torvane::dwix::rest
