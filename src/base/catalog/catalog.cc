/*
 * Keeps texts in nested maps, by tag and then by id, behind one shared mutex that writers take
 * exclusively and readers share.
 */
#include "base/catalog/catalog.h"

#include <mutex>

namespace peldor::base::catalog {

void Catalog::SetString(const LanguageTag& tag, std::string id, std::string text) {
  std::unique_lock lock(mu_);
  texts_[tag].insert_or_assign(std::move(id), std::move(text));
}

// The caller must hold mu_ and use the pointer only while holding it, since SetString may replace
// the text.
const std::string* Catalog::Find(const LanguageTag& tag, std::string_view id) const {
  auto lang = texts_.find(tag);
  if (lang == texts_.end()) return nullptr;
  auto text = lang->second.find(id);
  return text == lang->second.end() ? nullptr : &text->second;
}

std::optional<std::string> Catalog::Lookup(const LanguageTag& tag, std::string_view id) const {
  std::shared_lock lock(mu_);
  // Ends at "und", the parent of a bare language: "fr-CH" tries "fr-CH", then "fr", then the
  // fallback. The result is a copy, so it outlives the lock.
  for (LanguageTag t = tag; t != LanguageTag(); t = t.Parent()) {
    if (const std::string* text = Find(t, id)) return *text;
  }
  if (const std::string* text = Find(fallback_, id)) return *text;
  return std::nullopt;
}

std::vector<LanguageTag> Catalog::Languages() const {
  std::shared_lock lock(mu_);
  std::vector<LanguageTag> tags;
  tags.reserve(texts_.size());
  for (const auto& [tag, texts] : texts_) tags.push_back(tag);
  return tags;
}

}  // namespace peldor::base::catalog
