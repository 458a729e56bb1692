/*
 * Turns a decoded JSON object into a method result, leaving the conversion of the member found to
 * the implementation behind Impl, whose errors are passed on unchanged.
 */
#include "dwixruntime/data/serializers/method_result_deserializer.h"

#include "dwixruntime/data/struct_value.h"

namespace peldor::dwixruntime::data::serializers {

base::Result<core::MethodResult> MethodResultDeserializerBase::DeserializeMethodResult(
    const base::json::Value& methodResultInput) const {
  if (const base::json::Value* output = methodResultInput.Find("output")) {
    auto [value, err] = Impl->GetDataValue(*output);
    if (err) return {{}, err};
    return {core::NewMethodResult(std::move(value), nullptr), {}};
  }
  if (const base::json::Value* error = methodResultInput.Find("error")) {
    auto [value, err] = Impl->GetDataValue(*error);
    if (err) return {{}, err};
    auto errorValue = ValueAs<ErrorValue>(value);
    // The implementation may decode "error" to some other kind. A plain structure is refused as
    // well, because ErrorValue and StructValue carry different tokens.
    if (errorValue == nullptr) {
      return {{},
              base::Error::New("method result error is a " + std::string(KindName(value)) +
                               " value, not an error value")};
    }
    return {core::NewMethodResult(nullptr, std::move(errorValue)), {}};
  }
  return {{}, base::Error::New("error de-serializing method result")};
}

}  // namespace peldor::dwixruntime::data::serializers
