// The REST API's plain text types: named texts with no constraint of their own, so their
// Validate (model.h) always succeeds. They are other types than the stored rows' and the shared
// identifiers' of the same names; `value` holds the text.
#pragma once

#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"

namespace peldor::rest::models {

// A counter id, as the providers name it.
struct CID : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(CID, "models")

// A counter-metadata id in decimal, chosen by the providers.
struct MID : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(MID, "models")

// An object id chosen by the service: a stored row id in decimal.
struct ID : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(ID, "models")

// The scheme of a resource id value.
struct IDScheme : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(IDScheme, "models")

// The name of a logger level.
struct LoggerLevel : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(LoggerLevel, "models")

// A metric name as its provider defines it.
struct MetricName : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(MetricName, "models")

// The name of a resource key.
struct RsrcKey : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(RsrcKey, "models")

// A resource type name.
struct RsrcType : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(RsrcType, "models")

}  // namespace peldor::rest::models
