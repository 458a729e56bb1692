/*
 * Renders catalogue messages and values for one language, zone and set of defaults.
 * NewMessageFormatter fixes these choices from its arguments and the factory; the const methods
 * then only read them. Both message methods go through Find, which supplies the unknown-id text
 * when needed; named placeholders are filled afterwards, while positional operands are formatted
 * within Find. DefaultMessageFormatter builds a private factory from the built-in English bundle
 * and keeps its formatter for the whole process.
 */
#include "dwixruntime/l10n/message_formatter.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "dwixruntime/l10n/date_time_formats.h"
#include "dwixruntime/l10n/message_factory.h"
#include "dwixruntime/l10n/runtime/runtime_properties_en.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::l10n {
namespace {

// Must stay equal to the id that MessageFactory::AddBundle stores its fallback text under.
constexpr std::string_view kInvalidMessageId = "messageformatter.invalid.message.id";

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text. Otherwise a value containing its own placeholder,
  // such as "{a}" for `a`, would be replaced forever.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string MessageFormatter::Find(std::string_view msgId,
                                   std::span<const base::gofmt::Arg> args) const {
  const base::gofmt::Arg id[] = {msgId};
  // The fallback is rendered before it is known whether `msgId` exists. The constant serves as its
  // own fallback, for catalogues filled by AddMessages alone, which does not store that text.
  const std::string fallback = messagePrinter_.Sprintf(kInvalidMessageId, kInvalidMessageId, id);
  return messagePrinter_.Sprintf(msgId, fallback, args);
}

std::string MessageFormatter::GetLocalizedMessage(std::string_view msgId,
                                                  const MessageArgs& args) const {
  std::string message = Find(msgId, {});
  for (const auto& [name, value] : args) {
    // Looks for the bare name, not for "{name}": an argument "err" is not reported for the text
    // "an error happened", though nothing is replaced there. Arguments come in name order, and the
    // search sees the text as filled so far.
    if (message.find(name) == std::string::npos) {
      log::Errorf("Error constructing message %s: Invalid parameter %s", msgId, name);
    }
    ReplaceAll(message, "{" + name + "}", value);
  }
  // One remaining "{" is enough, wherever it came from, including an argument's value. The partly
  // filled text is still returned.
  if (message.find('{') != std::string::npos) {
    log::Errorf("Error constructing message %s: Insufficient parameters provided for message %s",
                msgId, message);
  }
  return message;
}

std::string MessageFormatter::GetPositionalArgMessage(
    std::string_view msgID, std::span<const base::gofmt::Arg> args) const {
  return Find(msgID, args);
}

std::string MessageFormatter::FormatFloat(double param, std::optional<int64_t> precision) const {
  if (!precision) return base::gofmt::Sprintf(floatFormat_, param);
  // A precision of 3 gives the format "%.3f"; `floatFormat_` holds the same form, prepared for the
  // default precision.
  return base::gofmt::Sprintf("%." + std::to_string(*precision) + "f", param);
}

std::string MessageFormatter::FormatDateTime(const base::gofmt::ZonedTime& param,
                                             std::optional<std::string_view> format) const {
  const auto& formats = DateTimeFormats();
  // A name passed by the caller replaces the default entirely; an unknown one is not retried with
  // `dateTimeFormat_`.
  auto layout = formats.find(format ? *format : std::string_view(dateTimeFormat_));
  if (layout == formats.end()) return "";
  // The offset is looked up for this very instant, so a zone with summer time gets the offset and
  // abbreviation in force then. For Asia/Kolkata it is 19800 seconds: 08:05:03 UTC is written as
  // 13:35:03 with "IST".
  const base::tz::Zone::Offset offset = timezone_.At(param.unix_seconds);
  return WriteLayout(layout->second, param.unix_seconds + offset.seconds, offset.abbreviation);
}

std::string MessageFormatter::FormatInterfaceParam(const base::gofmt::Arg& param) const {
  switch (param.kind()) {
    case base::gofmt::Arg::Kind::kFloat:
      return FormatFloat(param.Float());
    case base::gofmt::Arg::Kind::kTime:
      return FormatDateTime(param.Time());
    default:
      return base::gofmt::Sprintf("%v", param);
  }
}

MessageFormatterPtr NewMessageFormatter(std::optional<base::catalog::LanguageTag> acceptLocale,
                                        std::optional<base::catalog::LanguageTag> formatLocale,
                                        std::optional<base::tz::Zone> timezone,
                                        const MessageFactory& msgFactory) {
  // Called for its effect: the layout table is filled when the first formatter is made.
  DateTimeFormats();
  auto f = std::make_shared<MessageFormatter>();
  const std::vector<base::catalog::LanguageTag> languages = msgFactory.Catalog().Languages();
  // Only an exact tag of the catalogue is accepted; otherwise the member's initial value, English,
  // stays. In a new factory the catalogue is still empty.
  if (acceptLocale &&
      std::find(languages.begin(), languages.end(), *acceptLocale) != languages.end()) {
    f->acceptLocale_ = *acceptLocale;
  }
  // Must follow the choice above, whose result it falls back to. A given format language is not
  // checked against the catalogue.
  f->formatLocale_ = formatLocale ? *formatLocale : f->acceptLocale_;
  if (timezone) f->timezone_ = *timezone;
  f->floatPrecision_ = msgFactory.Precision.value_or(2);
  f->dateTimeFormat_ = msgFactory.DateTimeFormat.value_or("SHORT_DATE_TIME");
  f->floatFormat_ = "%." + std::to_string(f->floatPrecision_) + "f";
  // The printer shares the catalogue rather than the factory, so the formatter may outlive the
  // factory and still finds messages added later.
  f->messagePrinter_ = base::catalog::Printer(msgFactory.SharedCatalog(), f->acceptLocale_);
  log::Infof("Message formatter created for %v, %v, %v, %v, %v", f->acceptLocale_.String(),
             f->formatLocale_.String(), f->timezone_.Name(), f->floatPrecision_,
             f->dateTimeFormat_);
  return f;
}

const MessageFormatter& DefaultMessageFormatter() {
  // A function-local static: made once, and other threads arriving first wait for it.
  static const MessageFormatterPtr formatter = [] {
    // Nothing called in this initialiser may use NewRuntimeError: that function calls
    // DefaultMessageFormatter, and re-entering a static's initialisation is undefined behaviour.
    MessageFactory factory = NewMessageFactoryWithSettings(std::nullopt, std::nullopt);
    std::istringstream bundle{std::string(runtime::RuntimeProperties_EN)};
    // A failed load is only logged; the formatter is still returned and serves the entries stored
    // before the failure.
    if (factory.AddBundle("en", bundle)) log::Error("Error creating runtime message factory");
    return factory.GetDefaultFormatter();
  }();
  return *formatter;
}

}  // namespace peldor::dwixruntime::l10n
