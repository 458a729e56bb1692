// Character classes of the number and duration parsers, which (as Go's) accept ASCII digits only
// whatever the locale.
#pragma once

namespace peldor::base::gofmt {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace peldor::base::gofmt
