/*
 * Joins the row lists into one table on the first call of Methods. The vector is static and const,
 * so each returned span stays valid and later calls build nothing. NoResponseError words the error
 * for an empty reply.
 */
#include "torvane/dal25/methods/methods.h"

#include <string>
#include <vector>

#include "torvane/dal25/methods/plain.h"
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

base::Error NoResponseError(std::string_view method) {
  return base::Error::New(std::string(method) + ": the reply holds neither a response nor a fault");
}

}  // namespace peldor::torvane::dal25::methods
