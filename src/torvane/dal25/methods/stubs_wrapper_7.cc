/*
 * Defines the body records and stubs of the list WRAPPER_7 and hands out its method rows.
 */
#include "torvane/dal25/methods/body.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/methods/rows.h"
#include "torvane/dal25/types/wrapper_method_records.h"

PELDOR_DAL25_METHODS_WRAPPER_7(PELDOR_DAL25_INSTANTIATE_METHOD)

namespace peldor::torvane::dal25::methods {

PELDOR_DAL25_METHODS_WRAPPER_7(PELDOR_DAL25_BODY)
PELDOR_DAL25_METHODS_WRAPPER_7(PELDOR_DAL25_STUB)

std::span<const Method> Rows_WRAPPER_7() {
  // Static storage keeps the array alive for the returned span, which owns nothing.
  static const Method kRows[] = {PELDOR_DAL25_METHODS_WRAPPER_7(PELDOR_DAL25_ROW)};
  return kRows;
}

}  // namespace peldor::torvane::dal25::methods
