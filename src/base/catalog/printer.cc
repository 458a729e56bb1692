/*
 * Turns a message id and operands into text by fetching the format from the catalogue and handing
 * it to gofmt::Sprintf. A localiser built once per language goes along, and Sprintf gives it the
 * numbers to rewrite. Copies of a printer share that localiser as well as the catalogue.
 */
#include "base/catalog/printer.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <optional>

namespace peldor::base::catalog {
namespace {

// Numbers through ICU's formatter for the language, keeping the number of fraction digits the
// format asked for.
class IcuNumbers final : public gofmt::NumberLocalizer {
 public:
  explicit IcuNumbers(const LanguageTag& tag) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag.String(), status);
    // A tag that ICU cannot turn into a locale gets English number conventions instead of failing.
    if (U_FAILURE(status)) locale = icu::Locale::getEnglish();
    formatter_ = icu::number::NumberFormatter::withLocale(locale);
  }

  std::string Localize(std::string_view number) const override {
    const size_t dot = number.find('.');
    // For "1234.50" the dot is at 4 and the size is 7, so 7 - 4 - 1 = 2 fraction digits. Using 2
    // as both minimum and maximum below keeps the trailing zero.
    const int fraction =
        dot == std::string_view::npos ? 0 : static_cast<int>(number.size() - dot - 1);
    UErrorCode status = U_ZERO_ERROR;
    icu::number::FormattedNumber formatted =
        formatter_.precision(icu::number::Precision::minMaxFraction(fraction, fraction))
            .formatDecimal(icu::StringPiece(number.data(), static_cast<int32_t>(number.size())),
                           status);
    std::string out;
    if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(out);
    // If ICU fails, the number appears unlocalised rather than vanishing from the message.
    if (U_FAILURE(status) || out.empty()) return std::string(number);
    return out;
  }

 private:
  icu::number::LocalizedNumberFormatter formatter_;
};

}  // namespace

Printer::Printer() = default;

// The localiser reads the member tag_, not the parameter, which has been moved from by then; this
// relies on tag_ being declared before numbers_.
Printer::Printer(std::shared_ptr<const Catalog> catalog, LanguageTag tag)
    : catalog_(std::move(catalog)),
      tag_(std::move(tag)),
      numbers_(std::make_shared<IcuNumbers>(tag_)) {}

std::string Printer::Sprintf(std::string_view id, std::string_view fallback,
                             std::span<const gofmt::Arg> args) const {
  std::optional<std::string> text;
  if (catalog_ != nullptr) text = catalog_->Lookup(tag_, id);
  // An empty catalogue text still counts as found. The view points into the local copy, which
  // lives until Sprintf returns. A default-made printer passes a null localiser.
  return gofmt::Sprintf(text ? std::string_view(*text) : fallback, args, numbers_.get());
}

}  // namespace peldor::base::catalog
