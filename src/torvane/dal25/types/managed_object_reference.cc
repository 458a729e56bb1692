/*
 * Converts references to and from text. String and FromString share the form "Type:Value", while
 * Encode joins with "-" and escapes the value.
 */
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::types {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Works byte by byte: "a b/c" becomes "a+b%2Fc".
std::string QueryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    // Where char is signed, a byte above 0x7F would otherwise make c >> 4 a negative index.
    unsigned char c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace

std::string ManagedObjectReference::String() const { return Type + ":" + Value; }

bool ManagedObjectReference::FromString(std::string_view text) {
  // "A:b:c" gives Type "A" and Value "b:c".
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  Type = text.substr(0, colon);
  Value = text.substr(colon + 1);
  return true;
}

std::string ManagedObjectReference::Encode() const { return Type + "-" + QueryEscape(Value); }

}  // namespace peldor::torvane::dal25::types
