// Printer: renders catalogue messages for one language. The text found for an id is a Go-style
// printf format (base/gofmt/printf.h) filled with the given operands, its decimal numbers written
// by the language's conventions ("1,234,567" in English, "1.234.567" in German).
//
// A cheap copyable value; copies share the catalogue, so texts added later are seen. Safe to use
// from several threads at once.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/catalog/catalog.h"
#include "base/catalog/language_tag.h"
#include "base/gofmt/printf.h"

namespace peldor::base::catalog {

class Printer {
 public:
  // A printer with no catalogue: every message is its fallback text.
  Printer();
  Printer(std::shared_ptr<const Catalog> catalog, LanguageTag tag);

  const LanguageTag& Tag() const { return tag_; }

  // The text of `id` in the printer's language (or the catalogue's fallback language), else
  // `fallback`, used as the format for `args`.
  std::string Sprintf(std::string_view id, std::string_view fallback,
                      std::span<const gofmt::Arg> args) const;

 private:
  std::shared_ptr<const Catalog> catalog_;
  LanguageTag tag_;
  std::shared_ptr<const gofmt::NumberLocalizer> numbers_;
};

}  // namespace peldor::base::catalog
