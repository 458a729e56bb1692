/*
 * Walks a parsed value depth first and appends its one agreed spelling to a single string. Strings
 * and member names share one escaping routine, numbers go through double before being spelled
 * again, and each object's members are sorted on the way. Since signatures depend on the result,
 * changing any byte written here changes what they are computed over.
 */
#include "base/json/canonical.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace peldor::base::json {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

void AppendCanonicalString(std::string& out, const std::string& s) {
  out.push_back('"');
  for (char ch : s) {
    // Unsigned, because a UTF-8 byte in a signed char would be negative and pass for a control
    // character below.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kUpperHex[c >> 4]);
          out.push_back(kUpperHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void AppendCanonicalNumber(std::string& out, double v) {
  // The longest fixed form of an integral double has 309 digits and a sign, so the buffer holds
  // it.
  char buf[400];
  // Negative zero compares equal to 0 and so loses its sign here.
  if (v == 0) {
    out.push_back('0');
    return;
  }
  // Integral values get all their digits however large they are: 1e21 is written as a 1 and 21
  // zeros.
  if (std::trunc(v) == v) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.append(buf, r.ptr);
    return;
  }
  // Shortest digits in scientific form ("1.25e+01", "5e-01"), rewritten as "1.25E1", "5.0E-1".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  out.append(mantissa);
  // A mantissa of one digit has no point: "5e-01" gives "5", then "5.0".
  if (mantissa.find('.') == std::string_view::npos) out.append(".0");
  out.push_back('E');
  std::string_view exponent = text.substr(e + 1);
  // A plus sign is dropped and a minus kept. Leading zeros go too, but the last digit stays, so
  // 1.25 ends as "1.25E0".
  if (exponent.front() == '-') out.push_back('-');
  exponent.remove_prefix(1);
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  out.append(exponent);
}

Error AppendCanonical(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNull:
      out.append("null");
      return {};
    case Value::Kind::kBool:
      out.append(v.AsBool() ? "true" : "false");
      return {};
    case Value::Kind::kNumber: {
      auto [d, err] = v.Float64();
      if (err) return err;
      AppendCanonicalNumber(out, d);
      return {};
    }
    case Value::Kind::kString:
      AppendCanonicalString(out, v.text());
      return {};
    case Value::Kind::kArray: {
      out.push_back('[');
      bool first = true;
      for (const Value& item : v.items()) {
        if (!first) out.push_back(',');
        first = false;
        if (Error err = AppendCanonical(out, item)) return err;
      }
      out.push_back(']');
      return {};
    }
    case Value::Kind::kObject: {
      // Sorts pointers, which leaves the value's own member order alone and copies no members.
      std::vector<const Value::Member*> sorted;
      sorted.reserve(v.members().size());
      for (const Value::Member& m : v.members()) sorted.push_back(&m);
      // Byte order puts upper case first: "B" comes before "a".
      std::sort(sorted.begin(), sorted.end(),
                [](const Value::Member* a, const Value::Member* b) { return a->first < b->first; });
      out.push_back('{');
      bool first = true;
      for (const Value::Member* m : sorted) {
        if (!first) out.push_back(',');
        first = false;
        AppendCanonicalString(out, m->first);
        out.push_back(':');
        if (Error err = AppendCanonical(out, m->second)) return err;
      }
      out.push_back('}');
      return {};
    }
  }
  return {};
}

}  // namespace

Result<std::string> Canonical(const Value& v) {
  std::string out;
  // A failure deep inside leaves `out` half written, so that text is dropped and only the error
  // returned.
  if (Error err = AppendCanonical(out, v)) return {{}, err};
  return {std::move(out), {}};
}

}  // namespace peldor::base::json
