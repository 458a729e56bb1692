// The standard message records of the dwix library: LocalizableMessage (the element of every
// standard error's "messages"), NestedLocalizableMessage and LocalizationParam, with their binding
// types and the date-time format enumeration. They travel as the structures
// "com.tuvora.dwix.std.localizable_message", "com.tuvora.dwix.std.nested_localizable_message" and
// "com.tuvora.dwix.std.localization_param".
//
// Plain values: whoever builds one owns it. The binding-type functions build a new binding type
// on every call and may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/date_time.h"
#include "dwixruntime/bindings/structure.h"

// The library's package is named std, which C++ reserves for itself: std_ here.
namespace peldor::dwixlib::dwix::std_ {

// How a date-time parameter is rendered: one of the twelve names "SHORT_DATE" ...
// "FULL_DATE_TIME"; a text that names none passes through conversions unchanged.
struct LocalizationParamDateTimeFormatEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  // Whether `text` is exactly one of the twelve names (case-sensitive). The enumeration's
  // membership test, which bears the enumeration's own name; C++ wants it to differ.
  static bool LocalizationParamDateTimeFormatEnum_(std::string_view text);
};
PELDOR_ENUM(LocalizationParamDateTimeFormatEnum, "std")

struct NestedLocalizableMessage;

// A message parameter; rendering takes the first of S, I, D and Dt that is set.
struct LocalizationParam : dwixruntime::bindings::LoggedStructureOf<LocalizationParam> {
  std::optional<std::string> S;
  std::optional<dwixruntime::bindings::DateTime> Dt;
  std::optional<int64_t> I;
  std::optional<double> D;
  std::shared_ptr<NestedLocalizableMessage> L;
  std::optional<LocalizationParamDateTimeFormatEnum> Format;
  std::optional<int64_t> Precision;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};

struct NestedLocalizableMessage
    : dwixruntime::bindings::LoggedStructureOf<NestedLocalizableMessage> {
  std::string Id;
  std::optional<std::map<std::string, LocalizationParam>> Params;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};

struct LocalizableMessage : dwixruntime::bindings::LoggedStructureOf<LocalizableMessage> {
  std::string Id;
  std::string DefaultMessage;
  // Must be present to convert (it may be empty): absent and empty differ.
  std::optional<std::vector<std::string>> Args;
  std::optional<std::map<std::string, LocalizationParam>> Params;
  std::optional<std::string> Localized;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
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

dwixruntime::bindings::BindingTypePtr LocalizableMessageBindingType();
dwixruntime::bindings::BindingTypePtr NestedLocalizableMessageBindingType();
dwixruntime::bindings::BindingTypePtr LocalizationParamBindingType();

}  // namespace peldor::dwixlib::dwix::std_
