// The rows of each list of table.h, from the file that defines its stubs; Methods() joins them.
#pragma once

#include <span>

#include "torvane/dal25/methods/methods.h"

namespace peldor::torvane::dal25::methods {

#define PELDOR_DAL25_DECLARE_ROWS(list) std::span<const Method> Rows_##list();
PELDOR_DAL25_METHOD_LISTS(PELDOR_DAL25_DECLARE_ROWS)
#undef PELDOR_DAL25_DECLARE_ROWS

}  // namespace peldor::torvane::dal25::methods
