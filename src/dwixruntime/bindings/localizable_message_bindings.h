// The binding types of the three localizable-message structures over any set of native records
// with the same fields: the framework's own records (localizable_message.h) and the standard
// message records of the dwix library travel as the same wire structures.
//
// Message, Param and Nested are PELDOR_RECORD structs with the fields of LocalizableMessage,
// LocalizationParam and NestedLocalizableMessage; Param::Format is an optional text enumeration.
// Each function builds a new binding type; the parameter and nested-message references are
// resolved only when a conversion reaches them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_types.h"

namespace peldor::dwixruntime::bindings {

template <class Message, class Param, class Nested>
struct LocalizableMessageBindings {
  static BindingTypePtr MessageType() {
    auto text = std::make_shared<StringType>();
    return NewStructType("com.tuvora.dwix.std.localizable_message",
                         {{"id", text},
                          {"default_message", text},
                          {"args", std::make_shared<ListType>(
                                       text, base::reflect::TypeOf<std::vector<std::string>>())},
                          {"params", Params()},
                          {"localized", Optional(text)}},
                         base::reflect::TypeOf<Message>(),
                         {{"id", "Id"},
                          {"default_message", "DefaultMessage"},
                          {"args", "Args"},
                          {"params", "Params"},
                          {"localized", "Localized"}});
  }

  static BindingTypePtr ParamType() {
    using Format = typename decltype(Param::Format)::value_type;
    return NewStructType("com.tuvora.dwix.std.localization_param",
                         {{"s", Optional(std::make_shared<StringType>())},
                          {"dt", Optional(std::make_shared<DateTimeType>())},
                          {"i", Optional(std::make_shared<IntegerType>())},
                          {"d", Optional(std::make_shared<DoubleType>())},
                          {"l", Optional(std::make_shared<ReferenceType>(&NestedType))},
                          {"format", Optional(std::make_shared<EnumType>(
                                         "com.tuvora.dwix.std.localization_param.date_time_format",
                                         base::reflect::TypeOf<Format>()))},
                          {"precision", Optional(std::make_shared<IntegerType>())}},
                         base::reflect::TypeOf<Param>(),
                         {{"s", "S"},
                          {"dt", "Dt"},
                          {"i", "I"},
                          {"d", "D"},
                          {"l", "L"},
                          {"format", "Format"},
                          {"precision", "Precision"}});
  }

  static BindingTypePtr NestedType() {
    return NewStructType("com.tuvora.dwix.std.nested_localizable_message",
                         {{"id", std::make_shared<StringType>()}, {"params", Params()}},
                         base::reflect::TypeOf<Nested>(), {{"id", "Id"}, {"params", "Params"}});
  }

 private:
  static BindingTypePtr Optional(BindingTypePtr t) {
    return std::make_shared<OptionalType>(std::move(t));
  }

  // Parameters by name: "params" of a message and of a nested message.
  static BindingTypePtr Params() {
    return Optional(NewMapType(std::make_shared<StringType>(),
                               std::make_shared<ReferenceType>(&ParamType),
                               base::reflect::TypeOf<std::map<std::string, Param>>()));
  }
};

}  // namespace peldor::dwixruntime::bindings
