// Localizer: builds the localizable messages the service hands to clients, from a message id,
// the call's execution context (its "accept-language", "format-locale" and "timezone") and named
// parameters of any kind, over one message factory.
//
// Created once, while the service starts, over a factory whose catalogue already holds its
// bundles; afterwards it only reads the factory, so any number of threads may call it at once.
// Neither operation fails: a problem with a message or its parameters shows only in the texts
// and in the formatter's log lines.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/gofmt/rfc3339.h"
#include "dwixlib/dwix/std/localizable_message.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/l10n/message_factory.h"
#include "dwixruntime/l10n/message_formatter.h"

namespace peldor::dwixlib::util {

// A message parameter of any kind. Texts, signed integers, floating values, date-times and
// localization parameters have a structured form in the message's Params; every other kind
// (unsigned integers, booleans, anything else, no value) reaches only the rendered texts, by its
// plain text form.
class LocalizationValue {
 public:
  // A value of a kind without a structured form, by its plain text.
  struct Unstructured {
    std::string text;
  };
  using Variant = std::variant<std::string, int64_t, double, base::gofmt::ZonedTime,
                               dwix::std_::LocalizationParam, Unstructured>;

  // No value ("<nil>").
  LocalizationValue() : value_(Unstructured{"<nil>"}) {}
  LocalizationValue(std::string text) : value_(std::move(text)) {}
  LocalizationValue(const char* text) : value_(std::string(text)) {}
  LocalizationValue(bool b) : value_(Unstructured{b ? "true" : "false"}) {}
  template <class T>
  requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)LocalizationValue(T n) {
    if constexpr (std::is_signed_v<T>) {
      value_ = static_cast<int64_t>(n);
    } else {
      value_ = Unstructured{std::to_string(n)};
    }
  }
  // A 32-bit value is widened exactly.
  LocalizationValue(float f) : value_(static_cast<double>(f)) {}
  LocalizationValue(double d) : value_(d) {}
  LocalizationValue(const base::gofmt::ZonedTime& t) : value_(t) {}
  LocalizationValue(dwix::std_::LocalizationParam p) : value_(std::move(p)) {}
  // Any other kind, by the text it prints as.
  static LocalizationValue Other(std::string text) {
    LocalizationValue v;
    v.value_ = Unstructured{std::move(text)};
    return v;
  }

  const Variant& value() const { return value_; }

 private:
  Variant value_;
};

// Parameters by placeholder name.
using LocalizationParams = std::map<std::string, LocalizationValue, std::less<>>;

class Localizer {
 public:
  explicit Localizer(dwixruntime::l10n::MessageFactory messageFactory)
      : MessageFactory(std::move(messageFactory)) {}

  // The message `msgId` without parameters: Args empty, Params absent, Localized in the
  // caller's language and zone, DefaultMessage in English and UTC. `ctx` may be null.
  dwix::std_::LocalizableMessage GetPlainLocalizableMessage(
      const dwixruntime::core::ExecutionContextPtr& ctx, std::string_view msgId) const;
  // The message `msgId` with its parameters filled into both texts and carried in Params
  // (present even when `params` is empty); Args is empty. `ctx` may be null.
  dwix::std_::LocalizableMessage GetLocalizableMessage(
      const dwixruntime::core::ExecutionContextPtr& ctx, std::string_view msgId,
      const LocalizationParams& params) const;

  dwixruntime::l10n::MessageFactory MessageFactory;
};

// The parameters' texts as the formatter renders them.
dwixruntime::l10n::MessageArgs formatParams(const LocalizationParams& params,
                                            const dwixruntime::l10n::MessageFormatter& formatter);
// One parameter's text: S, else I, else D (with its Precision), else "" without Dt, else Dt with
// its Format or the formatter's. A nested message is never rendered.
std::string formatLocalizationParam(const dwix::std_::LocalizationParam& param,
                                    const dwixruntime::l10n::MessageFormatter& formatter);
// The parameters' structured forms under the same names.
std::map<std::string, dwix::std_::LocalizationParam> convertToLocalizableParam(
    const LocalizationParams& params, const dwixruntime::l10n::MessageFormatter& formatter);
// One value's structured form: a text as S, an integer as I, a floating value as D with the
// formatter's precision, a date-time as Dt with the formatter's format name, a parameter as it
// is; an empty parameter for every other kind.
dwix::std_::LocalizationParam convertValToLocalizationParam(
    const LocalizationValue& value, const dwixruntime::l10n::MessageFormatter& formatter);

}  // namespace peldor::dwixlib::util
