// Uri: the native form of URI bindings, a parsed URI reference (RFC 3986), absolute or
// relative. Each part keeps its encoded text, and a part that is absent differs from one that
// is present and empty ("http://h?" has an empty query), so a reference written back by
// String() is the text it was parsed from, recomposed as RFC 3986 section 5.3 describes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"

namespace peldor::dwixruntime::bindings {

struct Uri {
  std::optional<std::string> Scheme;
  std::optional<std::string> UserInfo;  // "user:password"
  std::optional<std::string> Host;      // set exactly when there is an authority; "[::1]" kept
  std::optional<std::string> Port;
  std::string Path;
  std::optional<std::string> Query;
  std::optional<std::string> Fragment;

  std::string String() const;

  friend bool operator==(const Uri&, const Uri&) = default;
};
PELDOR_RECORD(Uri, "bindings", PELDOR_FIELD(Scheme, R"(json:"scheme")"),
              PELDOR_FIELD(UserInfo, R"(json:"user_info")"), PELDOR_FIELD(Host, R"(json:"host")"),
              PELDOR_FIELD(Port, R"(json:"port")"), PELDOR_FIELD(Path, R"(json:"path")"),
              PELDOR_FIELD(Query, R"(json:"query")"), PELDOR_FIELD(Fragment, R"(json:"fragment")"))

// Parses a URI reference; the error is the parser's description of the fault.
base::Result<Uri> ParseUri(std::string_view text);

// The text with the password of its user information replaced by "xxxxx"
// ("https://u:xxxxx@h/"), found lexically so that it works on texts that do not parse.
std::string RedactUriPassword(std::string_view text);

}  // namespace peldor::dwixruntime::bindings
