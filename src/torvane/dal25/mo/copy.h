// A copy of a described value through its descriptor alone (the loader stores values whose C++
// type it does not know): records field by field, lists element by element, references by their
// pointee, polymorphic holders by sharing what they hold (as copies of a Go interface do), values
// with a text form by their text.
#pragma once

#include "base/errors/error.h"
#include "base/reflect/type.h"

namespace peldor::torvane::dal25::mo {

// Makes the object at `dst` a copy of the object at `src`, both of type `t`. A part that cannot
// be copied (a text form that does not read back) fails the copy with its error; `dst` is then
// partly written and must not be used.
base::Error CopyValue(const base::reflect::Type* t, void* dst, const void* src);

}  // namespace peldor::torvane::dal25::mo
