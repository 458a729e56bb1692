// MessageFactory: the message catalogue of one message family (the framework's runtime
// messages, the service's API messages) with its formatting settings, and the formatters made
// from it per call.
//
// Held by value: copies share the catalogue and the default formatter. Bundles are added while
// the service starts; lookups and formatter requests are safe from any thread at any time.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/catalog/catalog.h"
#include "base/errors/error.h"
#include "dwixruntime/l10n/message_formatter.h"

namespace peldor::dwixruntime::l10n {

// The messages (id -> text) of one locale.
using LocaleToMessages = std::function<std::map<std::string, std::string>(std::string_view)>;

// What the execution context asks of a factory for each call.
class LocalizableMessageFactory {
 public:
  virtual ~LocalizableMessageFactory() = default;
  virtual MessageFormatterPtr GetDefaultFormatter() const = 0;
  // A formatter for the caller's Accept-Language, format language and time-zone name; absent
  // and empty values mean English, the accept language and UTC. Fails when the catalogue holds
  // no English messages or the zone is unknown (both logged).
  virtual base::Result<MessageFormatterPtr> GetFormatterForLocalizationParams(
      const std::optional<std::string>& acceptLanguage,
      const std::optional<std::string>& formatLanguage,
      const std::optional<std::string>& timezone) const = 0;
};

class MessageFactory final : public LocalizableMessageFactory {
 public:
  // Reads one properties bundle (id=text lines, "#" comments) under `localeStr`. Blanks around
  // ids and texts are trimmed and a line splits at its first "=". A line without a text or an
  // id ends the load with an error, keeping what was stored before; so does a line longer than
  // 64 KiB. Afterwards the fallback message "messageformatter.invalid.message.id" is stored.
  base::Error AddBundle(std::string_view localeStr, std::istream& messages);
  // AddBundle of each file (locale -> path); the first failure is logged and returned.
  base::Error AddBundles(const std::map<std::string, std::string>& localesAndFiles);
  // Stores the messages of each locale, in list order.
  base::Error AddMessages(std::span<const std::string> availableLocales,
                          const LocaleToMessages& localeToMessages);

  const base::catalog::Catalog& Catalog() const { return *messageCatalog_; }
  std::shared_ptr<const base::catalog::Catalog> SharedCatalog() const { return messageCatalog_; }

  MessageFormatterPtr GetDefaultFormatter() const override { return defaultFormatter_; }
  base::Result<MessageFormatterPtr> GetFormatterForLocalizationParams(
      const std::optional<std::string>& acceptLanguage,
      const std::optional<std::string>& formatLanguage,
      const std::optional<std::string>& timezone) const override;

  // The date-time format name and float precision new formatters use ("SHORT_DATE_TIME" and 2
  // when absent).
  std::optional<std::string> DateTimeFormat;
  std::optional<int64_t> Precision;

 private:
  friend MessageFactory NewMessageFactoryWithSettings(std::optional<std::string> dateTimeFormat,
                                                      std::optional<int64_t> precision);
  MessageFactory() = default;

  std::shared_ptr<base::catalog::Catalog> messageCatalog_;
  MessageFormatterPtr defaultFormatter_;
};

// A factory with an empty catalogue (English as its fallback language) and its default
// formatter (English, UTC).
MessageFactory NewMessageFactoryWithSettings(std::optional<std::string> dateTimeFormat,
                                             std::optional<int64_t> precision);

}  // namespace peldor::dwixruntime::l10n
