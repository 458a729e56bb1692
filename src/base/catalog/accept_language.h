// Choosing a language for an HTTP Accept-Language text ("fr-CH, fr;q=0.9, *;q=0.5") among the
// languages a catalogue holds. Only a tag the client names exactly counts as a match: a nearby
// language or region is no match, and the caller then uses its default language.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/catalog/language_tag.h"

namespace peldor::base::catalog {

// The first of the client's tags, by falling quality (ties in the order written; q=0 and "*"
// ignored; tags that do not parse skipped), that equals one of `supported`; none otherwise.
std::optional<LanguageTag> MatchAcceptLanguage(std::string_view accept_language,
                                               std::span<const LanguageTag> supported);

}  // namespace peldor::base::catalog
