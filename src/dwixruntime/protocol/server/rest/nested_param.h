// Placing a value at a dotted field path inside an operation's input, creating the structures
// (and optionals of structures) on the way.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/data/struct_value.h"

namespace peldor::dwixruntime::protocol::server::rest {

// The segments of a dotted field path ("filter.page": "filter", "page").
std::vector<std::string> SplitPath(std::string_view path);

// Places `value` at `segments` inside `container`; `binding` is the binding of the first
// segment's field. No value places nothing; a path through something that is no structure drops
// the value (logged at debug level where a binding was not understood).
void ConvertToDataValueIfNested(data::StructBase& container,
                                const std::vector<std::string>& segments,
                                const data::DataValuePtr& value,
                                const bindings::BindingTypePtr& binding);

}  // namespace peldor::dwixruntime::protocol::server::rest
