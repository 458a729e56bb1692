/*
 * Defines the body records, stubs and method rows of the list WRAPPER_16, and adds by hand an
 * instantiation and a row for Refresh, whose body record comes from refresh_body.h.
 */
#include "torvane/dal25/methods/body.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/methods/refresh_body.h"
#include "torvane/dal25/methods/rows.h"
#include "torvane/dal25/types/wrapper_method_records.h"

PELDOR_DAL25_METHODS_WRAPPER_16(PELDOR_DAL25_INSTANTIATE_METHOD)
PELDOR_DAL25_INSTANTIATE_METHOD(Refresh, "Refresh")

namespace peldor::torvane::dal25::methods {

PELDOR_DAL25_METHODS_WRAPPER_16(PELDOR_DAL25_BODY)
PELDOR_DAL25_METHODS_WRAPPER_16(PELDOR_DAL25_STUB)

std::span<const Method> Rows_WRAPPER_16() {
  // The list's rows bring their own trailing comma, so the Refresh row follows directly.
  static const Method kRows[] = {
      PELDOR_DAL25_METHODS_WRAPPER_16(PELDOR_DAL25_ROW)
          Method{"Refresh", "Refresh", false, &NewRequestBody<RefreshBody>},
  };
  return kRows;
}

}  // namespace peldor::torvane::dal25::methods
