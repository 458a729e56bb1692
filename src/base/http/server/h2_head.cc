/*
 * Lays the names and values of an answer's fields end to end in one string, notes where each
 * begins and ends, and then turns those offsets into nghttp2's array. Build empties all three
 * buffers first, so one object can serve again, but pointers taken from an earlier Build are then
 * stale.
 */
#include "base/http/server/h2_head.h"

#include <array>

#include "base/http/server/response_head.h"
#include "base/strings/strings.h"

namespace peldor::base::http::engine {
namespace {

// Fields of an HTTP/1.1 connection, which an HTTP/2 answer must not carry.
bool ConnectionSpecific(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kNames = {
      "Connection", "Keep-Alive", "Proxy-Connection", "Transfer-Encoding", "Upgrade"};
  for (std::string_view n : kNames) {
    if (strings::EqualFold(n, name)) return true;
  }
  return false;
}

}  // namespace

// Keeps offsets, not pointers, because text_ may move as it grows. Adding 32 lowers a letter: 'D'
// (68) becomes 'd' (100).
void H2Head::Add(std::string_view name, std::string_view value) {
  bounds_.push_back(text_.size());
  for (char c : name) text_.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  bounds_.push_back(text_.size());
  text_.append(value);
  bounds_.push_back(text_.size());
}

void H2Head::Build(int status, const Header& fields, std::string_view sniffed,
                   std::optional<std::uint64_t> length) {
  text_.clear();
  bounds_.clear();
  nv_.clear();
  // One digit each: 404 gives '4', '0', '4'.
  const std::array<char, 3> code = {static_cast<char>('0' + status / 100 % 10),
                                    static_cast<char>('0' + status / 10 % 10),
                                    static_cast<char>('0' + status % 10)};
  Add(":status", std::string_view(code.data(), code.size()));
  for (const auto& [name, value] : fields.Fields()) {
    // The Date is the engine's, as over HTTP/1.1.
    if (!ConnectionSpecific(name) && !strings::EqualFold(name, "Date")) Add(name, value);
  }
  Add("date", HttpDate());
  if (!sniffed.empty() && !fields.Has("Content-Type")) Add("content-type", sniffed);
  if (length && !fields.Has("Content-Length")) Add("content-length", std::to_string(*length));
  // Taken after the last Add, since a further append could move the text.
  const auto* base = reinterpret_cast<uint8_t*>(text_.data());
  // Three bounds per field: 0, 7, 10 for ":status" and "200" give lengths 7 and 3.
  for (std::size_t i = 0; i + 2 < bounds_.size(); i += 3) {
    nv_.push_back({const_cast<uint8_t*>(base + bounds_[i]),
                   const_cast<uint8_t*>(base + bounds_[i + 1]), bounds_[i + 1] - bounds_[i],
                   bounds_[i + 2] - bounds_[i + 1], NGHTTP2_NV_FLAG_NONE});
  }
}

}  // namespace peldor::base::http::engine
