// The framework's localizable messages: the native records and binding types of
// "com.tuvora.dwix.std.localizable_message", "com.tuvora.dwix.std.localization_param" and
// "com.tuvora.dwix.std.nested_localizable_message". A localization parameter may hold a nested
// message whose parameters are again localization parameters, so the binding types refer to one
// another through ReferenceType; turn them into definitions with ConvertToDataDefinition.
// (These are the framework's records, not the provider protocol's.)
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/date_time.h"

namespace peldor::dwixruntime::bindings {

// One of the twelve date-time format names ("SHORT_DATE" ... "FULL_DATE_TIME"); a text that
// names none passes unchanged.
struct LocalizationParam_DateTimeFormat : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(LocalizationParam_DateTimeFormat, "std")

struct NestedLocalizableMessage;

struct LocalizationParam {
  std::optional<std::string> S;
  std::optional<DateTime> Dt;
  std::optional<int64_t> I;
  std::optional<double> D;
  std::shared_ptr<NestedLocalizableMessage> L;
  std::optional<LocalizationParam_DateTimeFormat> Format;
  std::optional<int64_t> Precision;
};

struct NestedLocalizableMessage {
  std::string Id;
  std::optional<std::map<std::string, LocalizationParam>> Params;
};

struct LocalizableMessage {
  std::string Id;
  std::string DefaultMessage;
  std::vector<std::string> Args;
  std::optional<std::map<std::string, LocalizationParam>> Params;
  std::optional<std::string> Localized;
};

// Declared ahead: each record's description names the other's type.
inline base::reflect::RecordDecl PeldorDescribe(const LocalizationParam*);
PELDOR_RECORD(NestedLocalizableMessage, "std", PELDOR_FIELD(Id, R"(json:"id")"),
              PELDOR_FIELD(Params, R"(json:"params,omitempty")"))
PELDOR_RECORD(LocalizationParam, "std", PELDOR_FIELD(S, R"(json:"s,omitempty")"),
              PELDOR_FIELD(Dt, R"(json:"dt,omitempty")"), PELDOR_FIELD(I, R"(json:"i,omitempty")"),
              PELDOR_FIELD(D, R"(json:"d,omitempty")"), PELDOR_FIELD(L, R"(json:"l,omitempty")"),
              PELDOR_FIELD(Format, R"(json:"format,omitempty")"),
              PELDOR_FIELD(Precision, R"(json:"precision,omitempty")"))
PELDOR_RECORD(LocalizableMessage, "std", PELDOR_FIELD(Id, R"(json:"id")"),
              PELDOR_FIELD(DefaultMessage, R"(json:"default_message")"),
              PELDOR_FIELD(Args, R"(json:"args")"),
              PELDOR_FIELD(Params, R"(json:"params,omitempty")"),
              PELDOR_FIELD(Localized, R"(json:"localized,omitempty")"))

// Each call builds a new binding type.
BindingTypePtr LocalizableMessageType();
BindingTypePtr LocalizationParamType();
BindingTypePtr NestedLocalizableMessageType();

}  // namespace peldor::dwixruntime::bindings
