/*
 * Walks a struct type's fields to turn native arguments into a validated structure value, and
 * converts single fields of such a value back to native form.
 */
#include "dwixruntime/bindings/operation_input.h"

namespace peldor::dwixruntime::bindings {

void StructValueBuilder::AddStructField(std::string nativeName, NativeValue value) {
  fields_.insert_or_assign(std::move(nativeName), std::move(value));
}

Converted<std::shared_ptr<data::StructValue>> StructValueBuilder::GetStructValue() const {
  auto out = data::NewStructValue(structType_->Name());
  for (const auto& [wire, type] : structType_->Fields()) {
    // Arguments are stored by native name and fields by wire name, so "id" is looked up through
    // its canonical name, such as "Id".
    auto arg = fields_.find(structType_->CanonicalField(wire));
    const NativeValue native = arg == fields_.end() ? NativeValue() : arg->second;
    auto [value, errs] = typeConverter_.ConvertToDwix(native, type);
    if (!errs.empty()) return {nullptr, std::move(errs)};
    out->SetField(wire, std::move(value));
  }
  if (auto errs = structType_->Validate(out); !errs.empty()) return {nullptr, std::move(errs)};
  return {out, {}};
}

Converted<NativeValue> StructValueExtractor::ExtractValue(std::string_view wireName) const {
  data::DataValuePtr value;
  // Without a structure the value stays null, and the converter decides what that means for the
  // field's type.
  if (structValue_ != nullptr) value = structValue_->Field(wireName).value;
  return typeConverter_.ConvertToNative(value, structType_->Field(wireName));
}

}  // namespace peldor::dwixruntime::bindings
