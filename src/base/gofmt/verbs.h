// Go's `%v`, `%#v` and `%T` of the values the service's messages print: scalars, lists, maps
// and records. Lists print as "[a b]", maps as "map[a:1 b:2]" with keys in Go's order
// (numbers by value, texts by bytes), whatever the order of the container.
#pragma once

#include <algorithm>
#include <concepts>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/gofmt/quote.h"
#include "base/gofmt/strconv.h"

namespace peldor::base::gofmt {

// %v of scalars: texts as they are, booleans as true/false, integers in decimal, floats as
// FormatFloat 'g' with the shortest digits at their own width.
inline std::string V(std::string_view s) { return std::string(s); }
inline std::string V(const char* s) { return std::string(s); }
inline std::string V(const std::string& s) { return s; }
inline std::string V(bool b) { return FormatBool(b); }
inline std::string V(double f) { return FormatFloat(f, 'g', -1, 64); }
inline std::string V(float f) { return FormatFloat(f, 'g', -1, 32); }
template <std::integral T>
requires(!std::same_as<T, bool>) std::string V(T n) {
  if constexpr (std::is_signed_v<T>) return FormatInt(n);
  return FormatUint(n);
}

// %v of a list: "[" elements separated by spaces "]"; an absent list prints "[]" too.
template <class T>
std::string V(const std::vector<T>& xs);

// %v of a map: "map[" key:value pairs separated by spaces "]", keys sorted.
template <class K, class T, class C>
std::string V(const std::map<K, T, C>& m);
template <class K, class T, class H, class E>
std::string V(const std::unordered_map<K, T, H, E>& m);

template <class T>
std::string V(const std::vector<T>& xs) {
  std::string out = "[";
  for (size_t i = 0; i < xs.size(); ++i) {
    if (i > 0) out += ' ';
    out += V(xs[i]);
  }
  out += ']';
  return out;
}

namespace internal {
// Go's key order: by value, NaN keys first.
template <class K>
bool KeyLess(const K& a, const K& b) {
  if constexpr (std::is_floating_point_v<K>) {
    if (a != a) return b == b;
    if (b != b) return false;
  }
  return a < b;
}

template <class Pairs>
std::string MapV(const Pairs& sorted) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [k, v] : sorted) {
    if (!first) out += ' ';
    first = false;
    out += V(*k);
    out += ':';
    out += V(*v);
  }
  out += ']';
  return out;
}
}  // namespace internal

template <class K, class T, class C>
std::string V(const std::map<K, T, C>& m) {
  std::vector<std::pair<const K*, const T*>> sorted;
  for (const auto& [k, v] : m) sorted.emplace_back(&k, &v);
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return internal::KeyLess(*a.first, *b.first); });
  return internal::MapV(sorted);
}

template <class K, class T, class H, class E>
std::string V(const std::unordered_map<K, T, H, E>& m) {
  std::vector<std::pair<const K*, const T*>> sorted;
  for (const auto& [k, v] : m) sorted.emplace_back(&k, &v);
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return internal::KeyLess(*a.first, *b.first); });
  return internal::MapV(sorted);
}

// %#v of a list of texts: `[]string{"a", "b"}`, `[]string{}` when empty, `[]string(nil)` when
// the list is absent (`absent` true).
std::string GoSyntaxStrings(std::span<const std::string> xs, bool absent = false);

// %#v of scalars as fields of a record print them: texts quoted, others as %v.
inline std::string GoSyntax(std::string_view s) { return Quote(s); }
inline std::string GoSyntax(const char* s) { return Quote(s); }
inline std::string GoSyntax(bool b) { return FormatBool(b); }
template <std::integral T>
requires(!std::same_as<T, bool>) std::string GoSyntax(T n) { return V(n); }
inline std::string GoSyntax(double f) { return V(f); }
inline std::string GoSyntax(float f) { return V(f); }

// One field of a record in Go syntax: its name and its value already in Go syntax.
struct GoField {
  std::string_view name;
  std::string value;
};

// %#v of a record: `types.Point{X:1, Y:"a"}`. `type_string` is the package-qualified type
// name as %T prints it; the fields come in declaration order.
std::string GoSyntaxRecord(std::string_view type_string, std::initializer_list<GoField> fields);

// %T: the type string as given; "<nil>" for the empty string (a nil interface).
std::string TypeT(std::string_view type_string);

}  // namespace peldor::base::gofmt
