/*
 * Builds localizable messages by rendering one id twice, with the formatter for the caller's
 * context and with the factory's default formatter. Parameters take two routes: formatParams turns
 * them into texts for the placeholders, and convertToLocalizableParam keeps them as structured
 * values for the client. The steps hold no state besides the message factory.
 */
#include "dwixlib/util/localizer.h"

#include "base/gofmt/printf.h"

namespace peldor::dwixlib::util {
namespace {

using dwix::std_::LocalizableMessage;
using dwix::std_::LocalizationParam;
using dwixruntime::l10n::MessageFormatter;

// Merges several lambdas into one visitor, and overload resolution picks the handler. A lambda
// naming an exact type wins over a generic one, so formatParams can list special cases beside a
// catch-all.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

LocalizableMessage Localizer::GetPlainLocalizableMessage(
    const dwixruntime::core::ExecutionContextPtr& ctx, std::string_view msgId) const {
  const dwixruntime::l10n::MessageFormatterPtr formatter =
      dwixruntime::core::GetMessageFormatter(ctx, MessageFactory);
  LocalizableMessage message;
  message.Id = std::string(msgId);
  message.Localized = formatter->GetLocalizedMessage(msgId, {});
  message.DefaultMessage = MessageFactory.GetDefaultFormatter()->GetLocalizedMessage(msgId, {});
  // Makes Args present but empty; a message whose Args is absent fails to convert.
  message.Args.emplace();
  return message;
}

LocalizableMessage Localizer::GetLocalizableMessage(
    const dwixruntime::core::ExecutionContextPtr& ctx, std::string_view msgId,
    const LocalizationParams& params) const {
  const dwixruntime::l10n::MessageFormatterPtr formatter =
      dwixruntime::core::GetMessageFormatter(ctx, MessageFactory);
  const dwixruntime::l10n::MessageFormatterPtr defaultFormatter =
      MessageFactory.GetDefaultFormatter();
  LocalizableMessage message;
  message.Id = std::string(msgId);
  message.Localized = formatter->GetLocalizedMessage(msgId, formatParams(params, *formatter));
  // Parameters are rendered again, since numbers and dates depend on the formatter; reusing the
  // caller's texts would mix two locales in one message.
  message.DefaultMessage =
      defaultFormatter->GetLocalizedMessage(msgId, formatParams(params, *defaultFormatter));
  // Uses the caller's formatter, so the precision and format name stored in Params are the
  // caller's and not the default ones.
  message.Params = convertToLocalizableParam(params, *formatter);
  message.Args.emplace();
  return message;
}

dwixruntime::l10n::MessageArgs formatParams(const LocalizationParams& params,
                                            const MessageFormatter& formatter) {
  dwixruntime::l10n::MessageArgs args;
  for (const auto& [name, value] : params) {
    args[name] = std::visit(
        Overloaded{
            [&](const LocalizationParam& p) { return formatLocalizationParam(p, formatter); },
            [](const LocalizationValue::Unstructured& u) { return u.text; },
            [&](const auto& v) { return formatter.FormatInterfaceParam(base::gofmt::Arg(v)); },
        },
        value.value());
  }
  return args;
}

std::string formatLocalizationParam(const LocalizationParam& param,
                                    const MessageFormatter& formatter) {
  // Presence decides, not content: an empty S still wins, and a parameter with S "a" and I 3
  // renders as "a".
  if (param.S) return *param.S;
  if (param.I) return std::to_string(*param.I);
  if (param.D) return formatter.FormatFloat(*param.D, param.Precision);
  // A parameter that holds only a nested message ends here and leaves its placeholder empty.
  if (!param.Dt) return "";
  if (param.Format) return formatter.FormatDateTime(*param.Dt, param.Format->value);
  return formatter.FormatDateTime(*param.Dt);
}

std::map<std::string, LocalizationParam> convertToLocalizableParam(
    const LocalizationParams& params, const MessageFormatter& formatter) {
  std::map<std::string, LocalizationParam> converted;
  for (const auto& [name, value] : params) {
    // Every name is kept, even when its value has no structured form; the entry is then an empty
    // parameter.
    converted.emplace(name, convertValToLocalizationParam(value, formatter));
  }
  return converted;
}

LocalizationParam convertValToLocalizationParam(const LocalizationValue& value,
                                                const MessageFormatter& formatter) {
  LocalizationParam param;
  std::visit(Overloaded{
                 [&](const std::string& s) { param.S = s; },
                 [&](int64_t i) { param.I = i; },
                 [&](double d) {
                   param.D = d;
                   // Records the precision beside the number, so formatLocalizationParam can later
                   // render it with the same number of digits.
                   param.Precision = formatter.FloatPrecision();
                 },
                 [&](const base::gofmt::ZonedTime& t) {
                   param.Dt = t;
                   // Stores the format name with the time, so a later rendering does not fall back
                   // to another formatter's default.
                   param.Format.emplace(formatter.DateTimeFormat());
                 },
                 [&](const LocalizationParam& p) { param = p; },
                 [](const LocalizationValue::Unstructured&) {},
             },
             value.value());
  return param;
}

}  // namespace peldor::dwixlib::util
