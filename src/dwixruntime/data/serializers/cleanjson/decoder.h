// Decoded JSON back to data values: an object becomes a STRUCTURE with an empty name, an array a
// LIST, a text a STRING, a boolean a BOOLEAN, null an unset OPTIONAL, a number an INTEGER when it
// is a decimal integer within 64 bits and a DOUBLE otherwise. Parse outside text with the
// base/json limits for outside input before decoding it. Stateless; safe from any thread.
#pragma once

#include "base/errors/error.h"
#include "base/json/value.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/data/data_value.h"
#include "dwixruntime/data/serializers/method_result_deserializer.h"

namespace peldor::dwixruntime::data::serializers::cleanjson {

class JsonToDataValueDecoder final : public MethodResultDeserializer {
 public:
  JsonToDataValueDecoder() : base_(this) {}
  JsonToDataValueDecoder(const JsonToDataValueDecoder&) = delete;
  JsonToDataValueDecoder& operator=(const JsonToDataValueDecoder&) = delete;

  // The value of decoded JSON; the first element or member that fails ends it with its runtime
  // error ("dwix.data.invalid.json.number" for a number beyond 64-bit floats).
  base::Result<DataValuePtr> Decode(const base::json::Value& cleanJson) const;
  base::Result<DataValuePtr> GetDataValue(const base::json::Value& value) const override {
    return Decode(value);
  }
  // An "error" member always fails: this decoder makes no ERROR values.
  base::Result<core::MethodResult> DeserializeMethodResult(
      const base::json::Value& methodResultInput) const override {
    return base_.DeserializeMethodResult(methodResultInput);
  }

 private:
  MethodResultDeserializerBase base_;
};

}  // namespace peldor::dwixruntime::data::serializers::cleanjson
