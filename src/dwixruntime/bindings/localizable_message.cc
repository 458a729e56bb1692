#include "dwixruntime/bindings/localizable_message.h"

#include "dwixruntime/bindings/binding_types.h"

namespace peldor::dwixruntime::bindings {
namespace {

using base::reflect::TypeOf;

BindingTypePtr Optional(BindingTypePtr t) { return std::make_shared<OptionalType>(std::move(t)); }

// Parameters by name: "params" of a message and of a nested message.
BindingTypePtr Params() {
  return Optional(NewMapType(std::make_shared<StringType>(),
                             std::make_shared<ReferenceType>(LocalizationParamType),
                             TypeOf<std::map<std::string, LocalizationParam>>()));
}

}  // namespace

BindingTypePtr LocalizableMessageType() {
  auto text = std::make_shared<StringType>();
  return NewStructType(
      "com.tuvora.dwix.std.localizable_message",
      {{"id", text},
       {"default_message", text},
       {"args", std::make_shared<ListType>(text, TypeOf<std::vector<std::string>>())},
       {"params", Params()},
       {"localized", Optional(text)}},
      TypeOf<LocalizableMessage>(),
      {{"id", "Id"},
       {"default_message", "DefaultMessage"},
       {"args", "Args"},
       {"params", "Params"},
       {"localized", "Localized"}});
}

BindingTypePtr LocalizationParamType() {
  return NewStructType(
      "com.tuvora.dwix.std.localization_param",
      {{"s", Optional(std::make_shared<StringType>())},
       {"dt", Optional(std::make_shared<DateTimeType>())},
       {"i", Optional(std::make_shared<IntegerType>())},
       {"d", Optional(std::make_shared<DoubleType>())},
       {"l", Optional(std::make_shared<ReferenceType>(NestedLocalizableMessageType))},
       {"format", Optional(std::make_shared<EnumType>(
                      "com.tuvora.dwix.std.localization_param.date_time_format",
                      TypeOf<LocalizationParam_DateTimeFormat>()))},
       {"precision", Optional(std::make_shared<IntegerType>())}},
      TypeOf<LocalizationParam>(),
      {{"s", "S"},
       {"dt", "Dt"},
       {"i", "I"},
       {"d", "D"},
       {"l", "L"},
       {"format", "Format"},
       {"precision", "Precision"}});
}

BindingTypePtr NestedLocalizableMessageType() {
  return NewStructType("com.tuvora.dwix.std.nested_localizable_message",
                       {{"id", std::make_shared<StringType>()}, {"params", Params()}},
                       TypeOf<NestedLocalizableMessage>(), {{"id", "Id"}, {"params", "Params"}});
}

}  // namespace peldor::dwixruntime::bindings
