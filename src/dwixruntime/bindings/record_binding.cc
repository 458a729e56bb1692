/*
 * Splits a table of field rows into the two maps a struct type needs, both keyed by wire name;
 * operation inputs go through the same path with a fixed name and native type.
 */
#include "dwixruntime/bindings/record_binding.h"

#include "dwixruntime/data/struct_value.h"

namespace peldor::dwixruntime::bindings {

std::shared_ptr<const StructType> NewRecordType(std::string name,
                                                const base::reflect::Type* bindingStruct,
                                                std::span<const FieldBinding> fields) {
  BindingFields bindings;
  CanonicalFieldMap canonical;
  // Copies out of each row, so the caller's table may be a temporary that ends before the type
  // does.
  for (const FieldBinding& field : fields) {
    bindings.emplace(field.wireName, field.binding);
    canonical.emplace(field.wireName, field.nativeName);
  }
  return NewStructType(std::move(name), std::move(bindings), bindingStruct, std::move(canonical));
}

std::shared_ptr<const StructType> NewOperationInputType(std::span<const FieldBinding> parameters) {
  return NewRecordType("operation-input",
                       base::reflect::TypeOf<std::shared_ptr<data::StructValue>>(), parameters);
}

}  // namespace peldor::dwixruntime::bindings
