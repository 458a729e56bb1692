/*
 * Turns kind numbers into names and checks a value's kind by comparing names.
 */
#include "dwixruntime/data/data_type.h"

#include <array>

#include "dwixruntime/data/data_value.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::data {

std::string_view DataType::String() const {
  // The empty entry at 0 lets the number serve as the index: 10 gives "STRUCTURE".
  static constexpr std::array<std::string_view, 16> kNames = {
      "",       "VOID",          "INTEGER",           "DOUBLE",   "BOOLEAN",   "BLOB",
      "STRING", "ERROR",         "OPTIONAL",          "LIST",     "STRUCTURE", "OPAQUE",
      "SECRET", "STRUCTURE_REF", "DYNAMIC_STRUCTURE", "ANY_ERROR"};
  if (value < 1 || value > 15) return "";
  return kNames[static_cast<size_t>(value)];
}

std::vector<base::Error> DataType::Validate(const std::shared_ptr<DataValue>& v) const {
  const std::string_view actual = KindName(v);
  // Names must be equal, so DYNAMIC_STRUCTURE doesn't accept a STRUCTURE value through this check
  // alone.
  if (actual == String()) return {};
  return {l10n::NewRuntimeError(
      "dwix.data.validate.mismatch",
      {{"actualType", std::string(actual)}, {"expectedType", std::string(String())}})};
}

}  // namespace peldor::dwixruntime::data
