// TypeConverter: the entry point of the conversions between native values and the dwix data
// model. It keeps nothing between calls, so one instance serves any number of threads at once.
#pragma once

#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/native.h"
#include "dwixruntime/data/data_definition.h"

namespace peldor::dwixruntime::bindings {

class TypeConverter {
 public:
  // The definition that every data value of the binding type satisfies. A structure met again
  // while its own conversion is under way becomes a structure reference, resolved to the
  // finished definition before the call returns; structures are identified by name. The first
  // failure ends the call with that one error and no definition.
  Converted<data::DataDefinitionPtr> ConvertToDataDefinition(
      const BindingTypePtr& bindingType) const;

  // Changes nothing: no conversion depends on it.
  void SetPermissive(bool) {}
};

}  // namespace peldor::dwixruntime::bindings
