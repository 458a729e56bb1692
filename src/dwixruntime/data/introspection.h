// The introspection form of a definition: the definition written as a structure value, as the
// introspection services describe operations with it.
#pragma once

#include <memory>

#include "dwixruntime/data/data_definition.h"
#include "dwixruntime/data/struct_value.h"

namespace peldor::dwixruntime::data {

inline constexpr std::string_view DATA_DEFINITION =
    "com.tuvora.dwix.std.introspection.operation.data_definition";

// A DATA_DEFINITION structure with "type", "name", "element_definition" and "fields". A
// structure reference contributes its name only, so recursive structures give a finite form.
// `dataDef` must not be null.
std::shared_ptr<StructValue> ConvertOperationDataDefinitionToDataValue(
    const DataDefinitionPtr& dataDef);

}  // namespace peldor::dwixruntime::data
