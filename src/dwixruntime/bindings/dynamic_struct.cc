/*
 * Decides whether a structure can be read as each listed record type by converting it with
 * TypeConverter and keeping only the errors; the native results are thrown away.
 * NewDynamicStructType ties such a validator to a dynamic structure type, whose values are
 * otherwise carried unchanged.
 */
#include "dwixruntime/bindings/dynamic_struct.h"

#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::bindings {

std::vector<base::Error> HasFieldsOfValidator::Validate(
    const std::shared_ptr<data::StructValue>& value) const {
  std::vector<base::Error> result;
  if (value == nullptr) return result;
  for (const auto& ref : hasFieldsOfTypes_) {
    BindingTypePtr target = ref == nullptr ? nullptr : ref->Resolve();
    auto structType = BindingAs<StructType>(target);
    // A null reference gives a null target, which ConvertToNative answers with an error, so it is
    // reported as well, with an empty structName.
    std::vector<base::Error> errs = TypeConverter().ConvertToNative(value, target).errors;
    if (errs.empty()) continue;
    result.insert(result.end(), errs.begin(), errs.end());
    result.push_back(l10n::NewRuntimeError(
        "dwix.data.structure.dynamic.invalid",
        {{"structName", structType != nullptr ? structType->Name() : std::string()}}));
  }
  return result;
}

std::shared_ptr<const DynamicStructType> NewDynamicStructType(
    std::vector<std::shared_ptr<const ReferenceType>> hasFieldsOfTypes) {
  return std::make_shared<DynamicStructType>(
      "tuvora.dwix.dynamic_struct", BindingFields{}, &StructBindingType,
      std::make_shared<HasFieldsOfValidator>(std::move(hasFieldsOfTypes)));
}

}  // namespace peldor::dwixruntime::bindings
