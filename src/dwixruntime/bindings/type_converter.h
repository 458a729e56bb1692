// TypeConverter: the entry point of the conversions between native values and the dwix data
// model. It keeps nothing between calls, so one instance serves any number of threads at once.
#pragma once

#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/native.h"
#include "dwixruntime/data/data_definition.h"

namespace peldor::dwixruntime::bindings {

class TypeConverter {
 public:
  // The native value as a data value. The native value is only read; opaque values, dynamic
  // structures and error values are taken over (shared), not copied. The first failure ends the
  // conversion: the errors start with it and carry one context error per enclosing field, list
  // element, map entry or set member, innermost first.
  Converted<data::DataValuePtr> ConvertToDwix(const NativeValue& native,
                                              const BindingTypePtr& bindingType) const;

  // The data value as the native value the binding type describes (native.h): a new object of
  // the binding's native type, or a nil NativeValue where the result is null (an absent
  // optional, a void). Strict about kinds and lenient in a few fixed places (a STRING for
  // numbers, booleans, blobs and secrets; an INTEGER for a double; a bare value where an
  // optional one is expected); errors are listed as for ConvertToDwix.
  Converted<NativeValue> ConvertToNative(const data::DataValuePtr& value,
                                         const BindingTypePtr& bindingType) const;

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
