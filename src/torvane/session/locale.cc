/*
 * Keeps the locale in an optional under one mutex, so a setting not yet made differs from a chosen
 * empty one.
 */
#include "torvane/session/locale.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace peldor::torvane::session {
namespace {

std::mutex mu;
std::optional<std::string> setting;

}  // namespace

std::string LocaleFromEnvironment(const char* value) {
  // The null test comes first, as the variable may be unset and `*value` would then be undefined.
  if (value == nullptr || *value == '\0') return "en_US";
  if (std::string_view(value) == "_") return "";
  return value;
}

std::string Locale() {
  std::lock_guard lock(mu);
  if (!setting) setting = LocaleFromEnvironment(std::getenv("TORVANE_LOCALE"));
  return *setting;
}

void SetLocale(std::string locale) {
  std::lock_guard lock(mu);
  setting = std::move(locale);
}

}  // namespace peldor::torvane::session
