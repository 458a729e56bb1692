/*
 * Turns the text of a primitive kind into its PrimitiveType by searching a table laid out in enum
 * order.
 */
#include "dwixruntime/metadata/info/types.h"

#include <array>
#include <string_view>

namespace peldor::dwixruntime::metadata::info {

PrimitiveType PrimitiveTypeOf(std::string_view upperText) {
  // The order must follow the enum, shifted by one: "STRING" at index 5 gives STRING = 6.
  static constexpr std::array<std::string_view, 16> kNames = {
      "VOID",          "INTEGER",           "DOUBLE",    "BOOLEAN",   "BLOB",   "STRING",
      "ERROR",         "OPTIONAL",          "LIST",      "STRUCTURE", "OPAQUE", "SECRET",
      "STRUCTURE_REF", "DYNAMIC_STRUCTURE", "ANY_ERROR", "ID"};
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == upperText) return static_cast<PrimitiveType>(i + 1);
  }
  return static_cast<PrimitiveType>(0);
}

}  // namespace peldor::dwixruntime::metadata::info
