// Comparing secrets without telling an attacker, by the time taken, how much of a guess was
// right. Pure function; safe from any thread.
#pragma once

#include <string_view>

namespace peldor::base::crypto {

// True when `a` and `b` are equal. For texts of equal length the time does not depend on where
// they differ; a difference in length is answered at once (the length is not the secret).
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace peldor::base::crypto
