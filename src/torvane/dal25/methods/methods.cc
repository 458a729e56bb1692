#include "torvane/dal25/methods/methods.h"

#include <vector>

#include "torvane/dal25/methods/rows.h"

namespace peldor::torvane::dal25::methods {

std::span<const Method> Methods() {
  static const std::vector<Method> kAll = [] {
    std::vector<Method> all;
#define PELDOR_DAL25_APPEND_ROWS(list) \
  for (const Method& row : Rows_##list()) all.push_back(row);
    PELDOR_DAL25_METHOD_LISTS(PELDOR_DAL25_APPEND_ROWS)
#undef PELDOR_DAL25_APPEND_ROWS
    return all;
  }();
  return kAll;
}

}  // namespace peldor::torvane::dal25::methods
