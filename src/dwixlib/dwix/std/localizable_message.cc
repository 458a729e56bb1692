/*
 * Supplies the binding types of the message records and the membership test for date-time format
 * names. The free functions take their types from one shared template instantiated with this
 * library's records. Each record's GetType_ forwards to the free function for its own type, so
 * both routes give the same description.
 */
#include "dwixlib/dwix/std/localizable_message.h"

#include <algorithm>
#include <array>

#include "dwixruntime/bindings/localizable_message_bindings.h"

namespace peldor::dwixlib::dwix::std_ {
namespace {

using Bindings =
    dwixruntime::bindings::LocalizableMessageBindings<LocalizableMessage, LocalizationParam,
                                                      NestedLocalizableMessage>;

// The length is fixed at twelve. A name too many fails to compile, but one too few would leave an
// empty entry, and the empty text would then pass as a format.
constexpr std::array<std::string_view, 12> kDateTimeFormats = {
    "SHORT_DATE",      "MED_DATE",      "LONG_DATE",      "FULL_DATE",
    "SHORT_TIME",      "MED_TIME",      "LONG_TIME",      "FULL_TIME",
    "SHORT_DATE_TIME", "MED_DATE_TIME", "LONG_DATE_TIME", "FULL_DATE_TIME",
};

}  // namespace

// Compares whole texts, so "FULL" does not match "FULL_TIME".
bool LocalizationParamDateTimeFormatEnum::LocalizationParamDateTimeFormatEnum_(
    std::string_view text) {
  return std::find(kDateTimeFormats.begin(), kDateTimeFormats.end(), text) !=
         kDateTimeFormats.end();
}

dwixruntime::bindings::BindingTypePtr LocalizableMessageBindingType() {
  return Bindings::MessageType();
}
dwixruntime::bindings::BindingTypePtr NestedLocalizableMessageBindingType() {
  return Bindings::NestedType();
}
dwixruntime::bindings::BindingTypePtr LocalizationParamBindingType() {
  return Bindings::ParamType();
}

dwixruntime::bindings::BindingTypePtr LocalizableMessage::GetType_() const {
  return LocalizableMessageBindingType();
}
dwixruntime::bindings::BindingTypePtr NestedLocalizableMessage::GetType_() const {
  return NestedLocalizableMessageBindingType();
}
dwixruntime::bindings::BindingTypePtr LocalizationParam::GetType_() const {
  return LocalizationParamBindingType();
}

}  // namespace peldor::dwixlib::dwix::std_
