/*
 * Builds one text line per metric by appending to the caller's string. AppendLine checks the name
 * and the tag values before it writes a byte, which is what keeps the output untouched on a
 * refusal. Names and tag keys pass through a byte filter, while the source and tag values are
 * trimmed and escaped.
 */
#include "base/morrant/line.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace peldor::base::morrant {
namespace {

constexpr std::string_view kDeltaSigns[] = {"\xE2\x88\x86", "\xCE\x94"};  // U+2206, U+0394
constexpr std::string_view kFixedHostName = "morrant-client";

bool Kept(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ',' ||
         c == '-' || c == '.' || c == '/' || c == '_';
}

// The order of the two prefix checks matters: one delta sign, then one tilde. With the tilde
// first, "~" + U+2206 + "a" comes out as "~---a", because the three bytes of the sign then go
// through the filter.
void AppendSanitized(std::string& out, std::string_view text) {
  out += '"';
  for (std::string_view delta : kDeltaSigns) {
    if (text.starts_with(delta)) {
      out += delta;
      text.remove_prefix(delta.size());
      break;
    }
  }
  if (text.starts_with('~')) {
    out += '~';
    text.remove_prefix(1);
  }
  for (char c : text) out += Kept(static_cast<unsigned char>(c)) ? c : '-';
  out += '"';
}

std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  // Text of white space alone ends here; substr with npos as its start would throw.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

void AppendQuotedValue(std::string& out, std::string_view text) {
  out += '"';
  for (char c : TrimSpace(text)) {
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
}

// The shortest decimal that reads back as `value`, never with an exponent.
void AppendValue(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "+Inf" : "-Inf";
    return;
  }
  // The longest fixed form of a double: a sign, 309 integer digits, or "0." and 1074 digits.
  std::array<char, 1100> buf;
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  out.append(buf.data(), res.ptr);
}

void AppendInt(std::string& out, int64_t v) {
  // digits10 is 18, so the buffer has 20 characters: a sign and the 19 digits of the smallest
  // int64_t.
  std::array<char, std::numeric_limits<int64_t>::digits10 + 2> buf;
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  out.append(buf.data(), res.ptr);
}

}  // namespace

// Entries of tags_ from size_ on are leftovers from before a Clear. Their strings are assigned
// over, and the vector grows only when every entry is in use.
void Tags::Set(std::string_view key, std::string_view value) {
  for (std::size_t i = 0; i < size_; ++i) {
    if (tags_[i].key == key) {
      tags_[i].value.assign(value);
      return;
    }
  }
  if (size_ == tags_.size()) tags_.emplace_back();
  tags_[size_].key.assign(key);
  tags_[size_].value.assign(value);
  ++size_;
}

Error AppendLine(std::string& out, std::string_view name, double value, int64_t timestamp,
                 std::string_view source, std::span<const Tag> tags) {
  if (name.empty()) return Error::New(std::string(kEmptyMetricName));
  for (const Tag& tag : tags) {
    if (tag.value.empty()) {
      return Error::New(std::string(kBlankTagValue) + ": " + tag.key);
    }
  }
  AppendSanitized(out, name);
  out += ' ';
  AppendValue(out, value);
  if (timestamp != 0) {
    out += ' ';
    AppendInt(out, timestamp);
  }
  out += " source=";
  AppendQuotedValue(out, source);
  for (const Tag& tag : tags) {
    out += ' ';
    AppendSanitized(out, tag.key);
    out += '=';
    AppendQuotedValue(out, tag.value);
  }
  out += '\n';
  return {};
}

const std::string& HostName() {
  static const std::string name = [] {
    // The buffer starts zeroed and the call is given one byte less than its size, so a name cut
    // short still ends in a null.
    std::array<char, 256> buf{};
    if (::gethostname(buf.data(), buf.size() - 1) != 0 || buf[0] == '\0') {
      return std::string(kFixedHostName);
    }
    return std::string(buf.data());
  }();
  return name;
}

}  // namespace peldor::base::morrant
