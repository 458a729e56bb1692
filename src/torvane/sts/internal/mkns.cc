/*
 * Renames the listed XML names inside a record in place, then passes the record to the shared
 * encoder and turns an encoder error into a panic.
 */
#include "torvane/sts/internal/mkns.h"

#include "base/errors/panic.h"
#include "torvane/dal25/xml/encoder.h"

namespace peldor::torvane::sts::internal {

std::string Encoded(base::reflect::Value record) {
  auto [text, err] = dal25::xml::Marshal(record);
  if (err) throw base::Panic(base::Error::Wrap(err, "sts: writing a canonical record"));
  return std::move(text);
}

std::string mkns(std::string_view prefix, base::reflect::Value record,
                 const std::vector<dal25::xml::Name*>& names) {
  for (dal25::xml::Name* name : names) {
    if (name == nullptr) continue;
    name->Space.clear();
    if (name->Local.empty()) continue;
    std::string prefixed = std::string(prefix) + ":";
    // With prefix "ds", "Reference" becomes "ds:Reference", while "ds:Reference" stays as it is.
    if (!name->Local.starts_with(prefixed)) name->Local = prefixed + name->Local;
  }
  return Encoded(record);
}

}  // namespace peldor::torvane::sts::internal
