/*
 * Splits a URI reference into its parts with Boost.URL, joins the parts again, and masks passwords
 * by plain text search without parsing. String() writes a delimiter exactly when its optional part
 * is set, so ParseUri has to keep absent and empty parts apart.
 */
#include "dwixruntime/bindings/uri.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace peldor::dwixruntime::bindings {

std::string Uri::String() const {
  std::string out;
  if (Scheme) {
    out += *Scheme;
    out += ':';
  }
  if (Host) {
    out += "//";
    if (UserInfo) {
      out += *UserInfo;
      out += '@';
    }
    out += *Host;
    if (Port) {
      out += ':';
      out += *Port;
    }
  }
  out += Path;
  if (Query) {
    out += '?';
    out += *Query;
  }
  if (Fragment) {
    out += '#';
    out += *Fragment;
  }
  return out;
}

base::Result<Uri> ParseUri(std::string_view text) {
  auto parsed = boost::urls::parse_uri_reference(text);
  if (!parsed) return {{}, base::Error::New(parsed.error().message())};
  const boost::urls::url_view& u = *parsed;
  // The parsed view points into the caller's text, so each part is copied into its own string.
  Uri uri;
  if (u.has_scheme()) uri.Scheme = std::string(u.scheme());
  if (u.has_authority()) {
    if (u.has_userinfo()) uri.UserInfo = std::string(u.encoded_userinfo());
    uri.Host = std::string(u.encoded_host_and_port());
    if (u.has_port()) {
      uri.Port = std::string(u.port());
      // Cuts the port and its colon off the end: "[::1]:80" has 8 characters, and 8 - 2 - 1 leaves
      // "[::1]". An empty port, as in "h:", removes just the colon.
      uri.Host->resize(uri.Host->size() - uri.Port->size() - 1);
    }
  }
  uri.Path = std::string(u.encoded_path());
  if (u.has_query()) uri.Query = std::string(u.encoded_query());
  if (u.has_fragment()) uri.Fragment = std::string(u.encoded_fragment());
  return {uri, {}};
}

std::string RedactUriPassword(std::string_view text) {
  const size_t start = text.find("//");
  if (start == std::string_view::npos) return std::string(text);
  const size_t authority = start + 2;
  const size_t end = text.find_first_of("/?#", authority);
  const std::string_view part = text.substr(
      authority, end == std::string_view::npos ? std::string_view::npos : end - authority);
  const size_t at = part.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  // In "u@h:80" the first colon comes after the '@' and belongs to the port, so there is no
  // password to replace.
  const size_t colon = part.find(':');
  if (colon == std::string_view::npos || colon > at) return std::string(text);
  std::string out(text.substr(0, authority + colon + 1));
  out += "xxxxx";
  out += text.substr(authority + at);
  return out;
}

}  // namespace peldor::dwixruntime::bindings
