// LanguageTag: a BCP 47 language tag ("en", "en-US", "zh-Hant-TW") in its canonical spelling, so
// two tags are equal exactly when their canonical texts are. A plain value; safe to share.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::base::catalog {

class LanguageTag {
 public:
  // "und", the undetermined language.
  LanguageTag() = default;

  // Parses a well-formed tag; letter case is normalised ("EN-us" gives "en-US"). An empty or
  // ill-formed text is an error.
  static Result<LanguageTag> Parse(std::string_view text);
  static LanguageTag English();

  const std::string& String() const { return text_; }
  // The tag with its last subtag removed ("en-US" gives "en"); "und" for a bare language.
  LanguageTag Parent() const;

  friend bool operator==(const LanguageTag&, const LanguageTag&) = default;
  friend auto operator<=>(const LanguageTag&, const LanguageTag&) = default;

 private:
  explicit LanguageTag(std::string text) : text_(std::move(text)) {}

  std::string text_ = "und";
};

}  // namespace peldor::base::catalog
