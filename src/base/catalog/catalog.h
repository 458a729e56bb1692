// Catalog: message texts by language tag and message id, with a fallback language consulted
// when a language lacks an id. Texts are added while the service starts and read by every
// request afterwards; later additions replace earlier texts of the same tag and id.
// Safe for concurrent lookups and additions.
#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/catalog/language_tag.h"

namespace peldor::base::catalog {

class Catalog {
 public:
  explicit Catalog(LanguageTag fallback) : fallback_(std::move(fallback)) {}
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  void SetString(const LanguageTag& tag, std::string id, std::string text);

  // The text of `id` in `tag`, else in its parent tags ("en-US", then "en"), else in the
  // fallback language; none when no language holds it.
  std::optional<std::string> Lookup(const LanguageTag& tag, std::string_view id) const;

  // The tags that hold at least one text, in ascending order of their texts.
  std::vector<LanguageTag> Languages() const;
  const LanguageTag& Fallback() const { return fallback_; }

 private:
  using Texts = std::map<std::string, std::string, std::less<>>;
  const std::string* Find(const LanguageTag& tag, std::string_view id) const;

  const LanguageTag fallback_;
  mutable std::shared_mutex mu_;
  std::map<LanguageTag, Texts> texts_;
};

}  // namespace peldor::base::catalog
