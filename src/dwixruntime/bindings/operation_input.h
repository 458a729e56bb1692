// The "operation-input" structure every dwix operation takes, one field per parameter:
// StructValueBuilder packs a call's native arguments into it (generated client stubs) and
// StructValueExtractor reads each parameter back as a native value (generated skeletons).
// Both belong to one call.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/native.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/struct_value.h"

namespace peldor::dwixruntime::bindings {

class StructValueBuilder {
 public:
  StructValueBuilder(std::shared_ptr<const StructType> structType, TypeConverter typeConverter)
      : structType_(std::move(structType)), typeConverter_(typeConverter) {}

  // The argument of the parameter whose native name is `nativeName`; replaces an earlier one.
  void AddStructField(std::string nativeName, NativeValue value);

  // The input structure holding every parameter: a parameter left out is an unset optional, or,
  // when not optional, the first failure. The first failed conversion ends the call with that
  // conversion's errors and no context error; validators run last. Arguments under names no
  // parameter has are ignored.
  Converted<std::shared_ptr<data::StructValue>> GetStructValue() const;

 private:
  std::shared_ptr<const StructType> structType_;
  TypeConverter typeConverter_;
  std::map<std::string, NativeValue, std::less<>> fields_;
};

class StructValueExtractor {
 public:
  StructValueExtractor(std::shared_ptr<const StructType> structType,
                       std::shared_ptr<data::StructValue> structValue, TypeConverter typeConverter)
      : structType_(std::move(structType)),
        structValue_(std::move(structValue)),
        typeConverter_(typeConverter) {}

  // The parameter `wireName` exactly as ConvertToNative gives it: an absent optional parameter
  // is null, a name that is no parameter fails with "Binding type cannot be nil".
  Converted<NativeValue> ExtractValue(std::string_view wireName) const;

 private:
  std::shared_ptr<const StructType> structType_;
  std::shared_ptr<data::StructValue> structValue_;
  TypeConverter typeConverter_;
};

inline StructValueBuilder NewStructValueBuilder(std::shared_ptr<const StructType> structType,
                                                TypeConverter typeConverter) {
  return StructValueBuilder(std::move(structType), typeConverter);
}

inline StructValueExtractor NewStructValueExtractor(std::shared_ptr<const StructType> structType,
                                                    std::shared_ptr<data::StructValue> structValue,
                                                    TypeConverter typeConverter) {
  return StructValueExtractor(std::move(structType), std::move(structValue), typeConverter);
}

}  // namespace peldor::dwixruntime::bindings
