// The locale every login sends, one process-wide setting. Start-up reads it once from the
// environment variable TORVANE_LOCALE ("_" for none, so the server chooses; "en_US" when unset
// or empty; any other value as it is); the first read takes it from the environment when
// start-up has not set it. Safe to read and set from any thread.
#pragma once

#include <string>

namespace peldor::torvane::session {

// The locale a value of TORVANE_LOCALE stands for; `value` is null when the variable is unset.
std::string LocaleFromEnvironment(const char* value);

// The locale of the logins; empty for none.
std::string Locale();
void SetLocale(std::string locale);

}  // namespace peldor::torvane::session
