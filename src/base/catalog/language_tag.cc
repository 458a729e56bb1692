/*
 * Leaves the syntax and spelling of tags to ICU and keeps just the canonical text, on which
 * comparison and Parent work.
 */
#include "base/catalog/language_tag.h"

#include <unicode/locid.h>

#include "base/gofmt/quote.h"

namespace peldor::base::catalog {

Result<LanguageTag> LanguageTag::Parse(std::string_view text) {
  const Error bad = Error::New("language: tag " + gofmt::Quote(text) + " is not well-formed");
  if (text.empty()) return {{}, bad};
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
  if (U_FAILURE(status) || locale.isBogus()) return {{}, bad};
  std::string canonical = locale.toLanguageTag<std::string>(status);
  if (U_FAILURE(status) || canonical.empty()) return {{}, bad};
  return {LanguageTag(std::move(canonical)), {}};
}

LanguageTag LanguageTag::English() { return LanguageTag("en"); }

// Cuts the text at its last dash without parsing again: "zh-Hant-TW" gives "zh-Hant", then "zh",
// then "und". The parent of "und" is "und" itself, so a loop over parents must test for it, as
// Catalog::Lookup does.
LanguageTag LanguageTag::Parent() const {
  const size_t dash = text_.rfind('-');
  if (dash == std::string::npos) return LanguageTag();
  return LanguageTag(text_.substr(0, dash));
}

}  // namespace peldor::base::catalog
