// Certificate thumbprints as the management server publishes them: the SHA-1 digest of the
// certificate's DER bytes, each byte as two upper-case hex digits, joined by ":" (59
// characters). Compared as exact texts.
#pragma once

#include <string>
#include <string_view>

namespace peldor::base::http {

std::string ThumbprintSHA1(std::string_view der);

}  // namespace peldor::base::http
