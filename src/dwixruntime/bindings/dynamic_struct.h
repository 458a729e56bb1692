// Dynamic structures: structure values carried unchanged, which a HasFieldsOfValidator requires
// to be readable as each of a list of record types.
#pragma once

#include <memory>
#include <vector>

#include "dwixruntime/bindings/binding_types.h"

namespace peldor::dwixruntime::bindings {

// Tries every record type in order: a structure that does not convert to one reports that
// conversion's errors and then "dwix.data.structure.dynamic.invalid" naming the record. Fields a
// record does not name, and the structure's own name, are not looked at. Keeps no state.
class HasFieldsOfValidator final : public Validator {
 public:
  explicit HasFieldsOfValidator(std::vector<std::shared_ptr<const ReferenceType>> hasFieldsOfTypes)
      : hasFieldsOfTypes_(std::move(hasFieldsOfTypes)) {}
  std::vector<base::Error> Validate(const std::shared_ptr<data::StructValue>& value) const override;

 private:
  std::vector<std::shared_ptr<const ReferenceType>> hasFieldsOfTypes_;
};

// A dynamic structure named "tuvora.dwix.dynamic_struct" with no fields, checked by a
// HasFieldsOfValidator over `hasFieldsOfTypes` (an empty list checks nothing).
std::shared_ptr<const DynamicStructType> NewDynamicStructType(
    std::vector<std::shared_ptr<const ReferenceType>> hasFieldsOfTypes);

}  // namespace peldor::dwixruntime::bindings
