// Folding a list of conversion errors into one error, as client stubs return a conversion that
// failed before a call was sent.
#pragma once

#include <vector>

#include "base/errors/error.h"

namespace peldor::dwixruntime::bindings {

// One plain error whose text is a blank before each error's text (" A B"). An empty list gives
// an error with the empty text, never no error: call it only with errors.
base::Error DWIXerrorsToError(const std::vector<base::Error>& errs);

}  // namespace peldor::dwixruntime::bindings
