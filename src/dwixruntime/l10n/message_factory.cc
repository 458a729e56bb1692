/*
 * Builds a message catalogue from properties text, files or a callback, and derives per-call
 * formatters from it. AddBundles opens files and hands each stream to AddBundle, which pulls lines
 * through ReadLine and stores the entries under the parsed locale; AddMessages stores into the
 * same catalogue from a callback. The default formatter is made before any message exists and
 * shares the catalogue, so it sees later additions. A request by language and zone succeeds only
 * once "en" itself is in the catalogue.
 */
#include "dwixruntime/l10n/message_factory.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/catalog/accept_language.h"
#include "base/gofmt/printf.h"
#include "base/gofmt/verbs.h"
#include "base/strings/strings.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::l10n {
namespace {

using base::catalog::LanguageTag;

// The longest bundle line read (a line of a properties file, not counting its line break).
constexpr size_t kMaxLine = 64 * 1024 - 1;

// kTooLong is kept apart from kEnd because both end the reading loop, yet only kTooLong makes
// AddBundle fail.
enum class LineStatus { kLine, kEnd, kTooLong };

// One line without its line break (and a carriage return before it).
LineStatus ReadLine(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* buf = in.rdbuf();
  // Reading goes straight to the buffer, so the stream's own state flags are neither tested nor
  // set here.
  if (buf == nullptr) return LineStatus::kEnd;
  bool any = false;
  for (;;) {
    const int c = buf->sbumpc();
    // `any` tells a last line without a line break, which still counts as a line, from a true end
    // of input.
    if (c == std::char_traits<char>::eof()) return any ? LineStatus::kLine : LineStatus::kEnd;
    any = true;
    if (c == '\n') break;
    // The test comes before the append: 65535 characters fit and one more that is not a line break
    // gives kTooLong. A carriage return counts too, as it is removed later. The rest of an
    // overlong line stays unread.
    if (line.size() >= kMaxLine) return LineStatus::kTooLong;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return LineStatus::kLine;
}

bool HasText(const std::optional<std::string>& s) { return s && !s->empty(); }

}  // namespace

MessageFactory NewMessageFactoryWithSettings(std::optional<std::string> dateTimeFormat,
                                             std::optional<int64_t> precision) {
  MessageFactory f;
  // The catalogue and both settings must be in place before NewMessageFormatter runs, since it
  // reads all three from the factory. The default formatter copies the settings, so a later change
  // to DateTimeFormat or Precision reaches only formatters made afterwards.
  f.messageCatalog_ = std::make_shared<base::catalog::Catalog>(LanguageTag::English());
  f.DateTimeFormat = std::move(dateTimeFormat);
  f.Precision = precision;
  f.defaultFormatter_ = NewMessageFormatter(std::nullopt, std::nullopt, std::nullopt, f);
  return f;
}

// The locale is parsed before any reading, so a bad one leaves both the stream and the catalogue
// as they were.
base::Error MessageFactory::AddBundle(std::string_view localeStr, std::istream& messages) {
  auto [tag, err] = LanguageTag::Parse(localeStr);
  if (err) {
    log::Error(err.Text());
    return err;
  }
  std::string line;
  LineStatus status;
  while ((status = ReadLine(messages, line)) == LineStatus::kLine) {
    const std::string_view entry = base::strings::Trim(line, base::strings::kAsciiSpace);
    if (entry.empty() || entry.front() == '#') continue;
    // Without "=", `eq` is npos: the whole line becomes the id and the text stays empty, so
    // "noequals" fails as a key without a value. "a = x = y" gives "a" and "x = y".
    const size_t eq = entry.find('=');
    const std::string_view id =
        base::strings::Trim(entry.substr(0, eq), base::strings::kAsciiSpace);
    const std::string_view text =
        eq == std::string_view::npos
            ? std::string_view()
            : base::strings::Trim(entry.substr(eq + 1), base::strings::kAsciiSpace);
    // The text is tested before the id, so a lone "=" is reported as a missing value with an empty
    // key.
    if (text.empty()) {
      return base::Error::New(base::gofmt::Sprintf("No value for key: %s in catalog file", id));
    }
    if (id.empty()) {
      return base::Error::New(base::gofmt::Sprintf("No key for value: %s in catalog file", text));
    }
    messageCatalog_->SetString(tag, std::string(id), std::string(text));
  }
  // Reached at the end of input and after an overlong line, but not after the two entry errors
  // above. MessageFormatter looks this id up for unknown messages, and its "%s" takes the
  // requested id.
  messageCatalog_->SetString(tag, "messageformatter.invalid.message.id",
                             "Unknown message ID %s requested");
  if (status == LineStatus::kTooLong) {
    base::Error tooLong = base::Error::New("bufio.Scanner: token too long");
    log::Error(tooLong.Text());
    return tooLong;
  }
  return {};
}

base::Error MessageFactory::AddBundles(const std::map<std::string, std::string>& localesAndFiles) {
  // The map yields locales in sorted order, not the order they were written in. Files loaded
  // before a failure keep their messages in the catalogue.
  for (const auto& [locale, path] : localesAndFiles) {
    std::ifstream file(path);
    if (!file) {
      base::Error err = base::Error::New("open " + path + ": " + std::strerror(errno));
      log::Error(err.Text());
      return err;
    }
    if (base::Error err = AddBundle(locale, file)) {
      log::Error(err.Text());
      return err;
    }
  }
  return {};
}

base::Error MessageFactory::AddMessages(std::span<const std::string> availableLocales,
                                        const LocaleToMessages& localeToMessages) {
  for (const std::string& locale : availableLocales) {
    auto [tag, err] = LanguageTag::Parse(locale);
    if (err) {
      log::Error(err.Text());
      return err;
    }
    // The map returned by the callback lives until the loop ends, so the references into it stay
    // valid.
    for (auto& [id, text] : localeToMessages(locale)) {
      messageCatalog_->SetString(tag, id, text);
    }
  }
  return {};
}

// Both failures return an empty formatter beside the error, not a null pointer.
base::Result<MessageFormatterPtr> MessageFactory::GetFormatterForLocalizationParams(
    const std::optional<std::string>& acceptLanguage,
    const std::optional<std::string>& formatLanguage,
    const std::optional<std::string>& timezone) const {
  const std::vector<LanguageTag> languages = messageCatalog_->Languages();
  std::vector<std::string> names;
  for (const LanguageTag& t : languages) names.push_back(t.String());
  log::Info("Supported languages are: ",
            base::gofmt::Arg::Value("[]language.Tag", base::gofmt::V(names)));
  const auto empty = std::make_shared<const MessageFormatter>();
  // The tag must equal "en" exactly; a catalogue holding only "en-US" is refused.
  if (std::find(languages.begin(), languages.end(), LanguageTag::English()) == languages.end()) {
    base::Error err = base::Error::New(
        "Invalid catalog state. No english messages available. 'en' catalog should be added "
        "because it is the default language");
    log::Error(err.Text());
    return {empty, err};
  }
  // Left unset when the header is absent or empty, which NewMessageFormatter turns into English;
  // an unset `format` then follows the accept language, and an unset `zone` means UTC.
  std::optional<LanguageTag> accept;
  if (HasText(acceptLanguage))
    accept = base::catalog::MatchAcceptLanguage(*acceptLanguage, languages);
  std::optional<LanguageTag> format;
  if (HasText(formatLanguage))
    format = base::catalog::MatchAcceptLanguage(*formatLanguage, languages);
  std::optional<base::tz::Zone> zone;
  if (HasText(timezone)) {
    auto [loaded, err] = base::tz::Zone::Load(*timezone);
    if (err) {
      log::Errorf("Error loading time zone from %s", *timezone);
      return {empty, err};
    }
    zone = loaded;
  }
  return {NewMessageFormatter(accept, format, zone, *this), {}};
}

}  // namespace peldor::dwixruntime::l10n
