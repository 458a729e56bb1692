/*
 * Turns the target of a request into the resource-id filters its query asks for.
 * getKeyValuesFromRequest checks the target and splits the query into keys and values;
 * parseParamsByPrefix then takes the dotted keys and builds one filter per value. The first error
 * ends the work, and the caller gets that error with an empty result.
 */
#include "handlers/params_by_prefix.h"

#include <string>
#include <utility>

#include "base/gofmt/quote.h"
#include "base/http/url_escape.h"
#include "base/strings/strings.h"
#include "handlers/logger.h"
#include "plogger/field.h"

namespace peldor::handlers {
namespace {

bool hasControlByte(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes; the
    // cast keeps UTF-8 text acceptable.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// Whether `text` begins with a URL scheme ("http:"): a letter, then letters, digits, "+", "-" or
// ".", then ":".
bool hasScheme(std::string_view text) {
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A colon in first place has no scheme before it, so ":x" is refused while "http:" passes.
    if (c == ':') return i > 0;
    const bool allowed =
        isLetter(c) || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!allowed) return false;
  }
  return false;
}

base::Error uriError(std::string_view uri, std::string_view reason) {
  return base::Error::New("parse " + base::gofmt::Quote(uri) + ": " + std::string(reason));
}

}  // namespace

base::Result<base::http::QueryValues> getKeyValuesFromRequest(std::string_view requestURI) {
  if (hasControlByte(requestURI)) {
    return {{}, uriError(requestURI, "net/url: invalid control character in URL")};
  }
  if (requestURI.empty()) return {{}, uriError(requestURI, "empty url")};
  const size_t question = requestURI.find('?');
  const std::string_view path = requestURI.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : requestURI.substr(question + 1);
  if (path.starts_with('/')) {
    // Only the error matters here: the decoded path is dropped.
    if (base::Error err = base::http::Unescape(path, false).err) {
      return {{}, uriError(requestURI, err.Text())};
    }
  } else if (requestURI != "*" && !hasScheme(path)) {
    return {{}, uriError(requestURI, "invalid URI for request")};
  }
  auto [values, err] = base::http::ParseQuery(query);
  if (err) return {{}, err};
  return {std::move(values), {}};
}

base::Result<std::vector<pcommon::RsrcId>> parseParamsByPrefix(const base::http::Request& request,
                                                               paramPrefix prefix) {
  auto [values, err] = getKeyValuesFromRequest(request.target);
  if (err) {
    Loggers().Logger().Error("GetKeyValuesFromRequest returned error.", plogger::Err(err));
    return {{}, err};
  }
  std::vector<pcommon::RsrcId> filters;
  for (const auto& [key, ids] : values) {
    // This check also guarantees at least two parts after the split, so parts[1] below exists.
    if (key.find('.') == std::string::npos) continue;
    const std::vector<std::string_view> parts = base::strings::Split(key, ".");
    // "type.VM.moid.x" fails with four parts, "type.=x" with an empty type, and "Type.VM=a"
    // because the prefix is compared exactly.
    if (parts.size() > 3 || parts[0] != prefix || parts[1].empty()) {
      return {{}, base::Error::New(std::string(kExpectedQueryFormat))};
    }
    const std::string_view scheme = parts.size() == 3 ? parts[2] : std::string_view();
    for (const std::string& id : ids) {
      // One empty value, as in "type.VM=", refuses the whole query, including filters already
      // collected.
      if (id.empty()) return {{}, base::Error::New(std::string(kExpectedQueryFormat))};
      filters.push_back(pcommon::RsrcId{pcommon::RsrcType(parts[1]), id, std::string(scheme)});
    }
  }
  return {std::move(filters), {}};
}

}  // namespace peldor::handlers
