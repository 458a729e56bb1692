/*
 * Keeps the fields in a vector and finds them by a linear scan that ignores case, so insertion
 * order survives and a name may occur several times.
 */
#include "base/http/header.h"

#include <algorithm>

#include "base/strings/strings.h"

namespace peldor::base::http {

void Header::Add(std::string_view name, std::string_view value) {
  fields_.emplace_back(std::string(name), std::string(value));
}

void Header::Set(std::string_view name, std::string_view value) {
  // Deleting first moves a replaced field to the end of the list. The views must not point into
  // this header's own fields, whose strings may be gone or moved before Add reads them.
  Del(name);
  Add(name, value);
}

void Header::Del(std::string_view name) {
  std::erase_if(fields_, [&](const Field& f) { return strings::EqualFold(f.first, name); });
}

std::string Header::Get(std::string_view name) const {
  for (const Field& f : fields_) {
    if (strings::EqualFold(f.first, name)) return f.second;
  }
  return "";
}

std::vector<std::string> Header::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const Field& f : fields_) {
    if (strings::EqualFold(f.first, name)) out.push_back(f.second);
  }
  return out;
}

bool Header::Has(std::string_view name) const {
  return std::ranges::any_of(fields_,
                             [&](const Field& f) { return strings::EqualFold(f.first, name); });
}

}  // namespace peldor::base::http
