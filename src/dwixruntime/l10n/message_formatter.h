// MessageFormatter: renders catalogue messages and values for one caller's language and time
// zone. Messages are found by id in the formatter's language, else in English, else replaced by
// "Unknown message ID <id> requested"; named placeholders ("{fieldName}") are filled from the
// arguments, and a message used with positional operands is a Go-style printf format whose
// numbers follow the language's conventions.
//
// An immutable value, shared as MessageFormatterPtr and safe to use from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/catalog/language_tag.h"
#include "base/catalog/printer.h"
#include "base/gofmt/printf.h"
#include "base/gofmt/rfc3339.h"
#include "base/tz/zone.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::l10n {

class MessageFactory;

class MessageFormatter {
 public:
  // An empty formatter: English, UTC, no catalogue.
  MessageFormatter() = default;

  // The message `msgId` with its named placeholders filled. An argument whose name occurs
  // nowhere in the message, and a message still holding "{" afterwards, are logged at error
  // level; the text is returned as far as it was filled.
  std::string GetLocalizedMessage(std::string_view msgId, const MessageArgs& args) const;
  // The message `msgId` used as a printf format over positional operands.
  std::string GetPositionalArgMessage(std::string_view msgID,
                                      std::span<const base::gofmt::Arg> args) const;

  // Floats with the formatter's precision, times in the default date-time format, anything
  // else in its plain text form.
  std::string FormatInterfaceParam(const base::gofmt::Arg& param) const;
  // Fixed-point with `precision` digits after the point, else the formatter's precision.
  std::string FormatFloat(double param, std::optional<int64_t> precision = std::nullopt) const;
  // The instant in the formatter's zone, by the named format (else the default one); a name the
  // table lacks gives "".
  std::string FormatDateTime(const base::gofmt::ZonedTime& param,
                             std::optional<std::string_view> format = std::nullopt) const;

  const std::string& DateTimeFormat() const { return dateTimeFormat_; }
  int64_t FloatPrecision() const { return floatPrecision_; }
  const base::catalog::LanguageTag& AcceptLocale() const { return acceptLocale_; }
  const base::catalog::LanguageTag& FormatLocale() const { return formatLocale_; }
  const base::tz::Zone& TimeZone() const { return timezone_; }

 private:
  friend std::shared_ptr<const MessageFormatter> NewMessageFormatter(
      std::optional<base::catalog::LanguageTag> acceptLocale,
      std::optional<base::catalog::LanguageTag> formatLocale,
      std::optional<base::tz::Zone> timezone, const MessageFactory& msgFactory);

  // The text of `msgId` in the printer's language, else in English, else the fallback text.
  std::string Find(std::string_view msgId, std::span<const base::gofmt::Arg> args) const;

  base::catalog::LanguageTag acceptLocale_ = base::catalog::LanguageTag::English();
  base::catalog::Printer messagePrinter_;
  base::catalog::LanguageTag formatLocale_ = base::catalog::LanguageTag::English();
  base::tz::Zone timezone_;
  int64_t floatPrecision_ = 2;
  std::string floatFormat_ = "%.2f";
  std::string dateTimeFormat_ = "SHORT_DATE_TIME";
};

using MessageFormatterPtr = std::shared_ptr<const MessageFormatter>;

// A formatter for the given language (English when absent or not exactly a language of the
// factory's catalogue), format language (the accept language when absent) and zone (UTC when
// absent), with the factory's precision and date-time format. Logs the choice at info level.
MessageFormatterPtr NewMessageFormatter(std::optional<base::catalog::LanguageTag> acceptLocale,
                                        std::optional<base::catalog::LanguageTag> formatLocale,
                                        std::optional<base::tz::Zone> timezone,
                                        const MessageFactory& msgFactory);

// The process-wide formatter of runtime errors over the built-in English runtime catalogue,
// made once on first use (also when several threads arrive first).
const MessageFormatter& DefaultMessageFormatter();

}  // namespace peldor::dwixruntime::l10n
