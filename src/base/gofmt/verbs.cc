/*
 * Builds Go-syntax text by appending: list elements are quoted here, while record values are
 * copied as given.
 */
#include "base/gofmt/verbs.h"

#include "base/gofmt/quote.h"

namespace peldor::base::gofmt {

std::string GoSyntaxStrings(std::span<const std::string> xs, bool absent) {
  // Tested first, so absent wins whatever xs holds; an empty list that is present gives
  // "[]string{}".
  if (absent) return "[]string(nil)";
  std::string out = "[]string{";
  for (size_t i = 0; i < xs.size(); ++i) {
    if (i > 0) out += ", ";
    out += Quote(xs[i]);
  }
  out += '}';
  return out;
}

std::string GoSyntaxRecord(std::string_view type_string, std::initializer_list<GoField> fields) {
  std::string out(type_string);
  out += '{';
  bool first = true;
  for (const GoField& f : fields) {
    if (!first) out += ", ";
    first = false;
    out += f.name;
    out += ':';
    // Already in Go syntax; quoting here would quote texts twice.
    out += f.value;
  }
  out += '}';
  return out;
}

std::string TypeT(std::string_view type_string) {
  return type_string.empty() ? "<nil>" : std::string(type_string);
}

}  // namespace peldor::base::gofmt
