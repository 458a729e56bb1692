// Reading a method result from a decoded JSON object with the members "output" or "error",
// shared by the plain JSON decoder and the JSON-RPC decoder, which differ only in how they turn
// decoded JSON into a value.
#pragma once

#include "base/errors/error.h"
#include "base/json/value.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/data/data_value.h"

namespace peldor::dwixruntime::data::serializers {

class MethodResultDeserializer {
 public:
  virtual ~MethodResultDeserializer() = default;
  virtual base::Result<core::MethodResult> DeserializeMethodResult(
      const base::json::Value& methodResultInput) const = 0;
  virtual base::Result<DataValuePtr> GetDataValue(const base::json::Value& value) const = 0;
};

// DeserializeMethodResult on top of an implementation's GetDataValue: "output" (null included)
// gives the output and is looked at first; "error" must give an ERROR value; an object with
// neither fails with "error de-serializing method result".
class MethodResultDeserializerBase {
 public:
  explicit MethodResultDeserializerBase(const MethodResultDeserializer* impl) : Impl(impl) {}
  base::Result<core::MethodResult> DeserializeMethodResult(
      const base::json::Value& methodResultInput) const;

  const MethodResultDeserializer* Impl;
};

}  // namespace peldor::dwixruntime::data::serializers
