#include "dbs/dbpq/conn_str.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

namespace peldor::dbs {
namespace {

constexpr std::string_view kSessionSettings =
    "-c TimeZone=UTC -c DateStyle=ISO,YMD -c bytea_output=hex -c extra_float_digits=1";

bool isUri(std::string_view s) {
  return s.starts_with("postgresql://") || s.starts_with("postgres://");
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One key=value item of the key=value form: where its value's text stands in the string, and the
// value with quotes and escapes resolved.
struct kvItem {
  std::string key;
  std::string value;
  size_t valueBegin;
  size_t valueEnd;
};

// Reads the key=value form as libpq does: items separated by white space, blanks allowed around
// "=", a value either single-quoted (with \' and \\) or a run of non-blanks (with \ escapes).
// Strict: a string libpq refuses gives nothing. Lenient: a word without "=" is skipped and an
// unclosed quote runs to the end, so the items of a broken string are still found.
std::optional<std::vector<kvItem>> parseKeyValues(std::string_view s, bool lenient = false) {
  std::vector<kvItem> items;
  size_t pos = 0;
  for (;;) {
    while (pos < s.size() && isSpace(s[pos])) ++pos;
    if (pos >= s.size()) return items;
    size_t keyBegin = pos;
    while (pos < s.size() && !isSpace(s[pos]) && s[pos] != '=') ++pos;
    kvItem item;
    item.key = std::string(s.substr(keyBegin, pos - keyBegin));
    while (pos < s.size() && isSpace(s[pos])) ++pos;
    if (pos >= s.size() || s[pos] != '=' || item.key.empty()) {
      if (!lenient) return std::nullopt;
      while (pos < s.size() && !isSpace(s[pos])) ++pos;
      continue;
    }
    ++pos;
    while (pos < s.size() && isSpace(s[pos])) ++pos;
    item.valueBegin = pos;
    if (pos < s.size() && s[pos] == '\'') {
      ++pos;
      bool closed = false;
      while (pos < s.size()) {
        char c = s[pos];
        if (c == '\\' && pos + 1 < s.size()) {
          item.value.push_back(s[pos + 1]);
          pos += 2;
          continue;
        }
        ++pos;
        if (c == '\'') {
          closed = true;
          break;
        }
        item.value.push_back(c);
      }
      if (!closed && !lenient) return std::nullopt;
    } else {
      while (pos < s.size() && !isSpace(s[pos])) {
        if (s[pos] == '\\' && pos + 1 < s.size()) ++pos;
        item.value.push_back(s[pos]);
        ++pos;
      }
    }
    item.valueEnd = pos;
    items.push_back(std::move(item));
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %-decoding that keeps a malformed escape as written instead of failing.
std::string percentDecoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2])));
      i += 2;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

// The "key=value" items of a URI's query, which starts at the "?" at `q` (none for npos), each
// with where its value stands in the URI.
std::vector<kvItem> uriQueryItems(std::string_view s, size_t q) {
  std::vector<kvItem> items;
  if (q == std::string_view::npos) return items;
  for (size_t pos = q + 1; pos <= s.size();) {
    size_t amp = s.find('&', pos);
    if (amp == std::string_view::npos) amp = s.size();
    size_t eq = s.find('=', pos);
    if (eq != std::string_view::npos && eq < amp) {
      items.push_back({percentDecoded(s.substr(pos, eq - pos)),
                       percentDecoded(s.substr(eq + 1, amp - eq - 1)), eq + 1, amp});
    }
    pos = amp + 1;
  }
  return items;
}

// A value written for the key=value form: quoted, with quotes and backslashes escaped.
std::string quoteValue(std::string_view v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// A setting's value inside "options": blanks and backslashes escaped with a backslash.
std::string escapeOptionValue(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '\\' || isSpace(c)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Where the parts of a URI's authority stand, read as libpq reads them: the user part runs from
// "://" to the first "@" when no "/" comes before it.
struct uriParts {
  size_t begin = 0;                       // just after "://"
  std::optional<size_t> at;               // the "@" that ends the user part, if any
  size_t query = std::string_view::npos;  // the "?" that starts the query, if any
  bool ambiguous = false;                 // an unescaped "@" outside the user part
};

// libpq ends the user part at its first "@" or "/", where a reader taking the last "@" (as a
// person writing a password with "@" or "/" in it would) ends it elsewhere: libpq would then
// read a piece of the password as the host, port or database and quote it in its messages. Such
// a URI is ambiguous: an "@" in the host part, or in the path before the query.
uriParts readUri(std::string_view s) {
  uriParts p;
  p.begin = s.find("://") + 3;
  size_t hostBegin = p.begin;
  if (size_t stop = s.find_first_of("@/", p.begin);
      stop != std::string_view::npos && s[stop] == '@') {
    p.at = stop;
    hostBegin = stop + 1;
  }
  size_t hostEnd = s.find_first_of("/?", hostBegin);
  if (hostEnd == std::string_view::npos) hostEnd = s.size();
  p.ambiguous = s.substr(hostBegin, hostEnd - hostBegin).find('@') != std::string_view::npos;
  p.query = s.find('?', hostEnd);
  if (hostEnd < s.size() && s[hostEnd] == '/') {
    const size_t pathEnd = p.query == std::string_view::npos ? s.size() : p.query;
    p.ambiguous =
        p.ambiguous || s.substr(hostEnd, pathEnd - hostEnd).find('@') != std::string_view::npos;
  }
  return p;
}

// The password of the user part, from after the first ":" to the "@", if it has one.
std::optional<std::pair<size_t, size_t>> uriPassword(std::string_view s, const uriParts& p) {
  if (!p.at) return std::nullopt;
  size_t colon = s.find(':', p.begin);
  if (colon == std::string_view::npos || colon > *p.at) return std::nullopt;
  return std::make_pair(colon + 1, *p.at);
}

struct conninfoFree {
  void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};
using conninfo = std::unique_ptr<PQconninfoOption, conninfoFree>;

// libpq's reading of a string; its error text is dropped, since it may quote the string.
conninfo conninfoParse(const std::string& connStr) {
  char* err = nullptr;
  conninfo opts(PQconninfoParse(connStr.c_str(), &err));
  PQfreemem(err);
  return opts;
}

bool isLibpqKeyword(std::string_view key) {
  static const std::vector<std::string>* const keywords = [] {
    auto* out = new std::vector<std::string>();
    conninfo defaults(PQconndefaults());
    for (PQconninfoOption* o = defaults.get(); o != nullptr && o->keyword != nullptr; ++o) {
      out->emplace_back(o->keyword);
    }
    return out;
  }();
  return std::find(keywords->begin(), keywords->end(), key) != keywords->end();
}

const char* const kUnreadable = "(connection string not shown: it could not be read)";
const char* const kCannotBeRead = "connection string: it cannot be read";

// A connect_timeout libpq reads as "no time-out": an integer of 0 or below (after blanks).
bool waitsForEver(std::string_view value) {
  while (!value.empty() && isSpace(value.front())) value.remove_prefix(1);
  while (!value.empty() && isSpace(value.back())) value.remove_suffix(1);
  long long secs = 1;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), secs);
  return ec == std::errc() && end == value.data() + value.size() && secs <= 0;
}

}  // namespace

std::string connStrWithoutPassword(std::string_view connStr) {
  std::string out(connStr);
  if (isUri(connStr)) {
    const uriParts p = readUri(connStr);
    if (p.ambiguous || !conninfoParse(out)) return kUnreadable;
    // From the end, so the positions found before stay valid.
    std::vector<kvItem> query = uriQueryItems(out, p.query);
    for (auto it = query.rbegin(); it != query.rend(); ++it) {
      if (it->key == "password") out.erase(it->valueBegin, it->valueEnd - it->valueBegin);
    }
    // The ":" goes with the password, so "u:secret@h" reads "u@h".
    if (auto pw = uriPassword(connStr, p)) out.erase(pw->first - 1, pw->second - pw->first + 1);
    return out;
  }
  std::optional<std::vector<kvItem>> items = parseKeyValues(connStr);
  if (!items) return kUnreadable;
  for (auto it = items->rbegin(); it != items->rend(); ++it) {
    if (it->key == "password") out.erase(it->valueBegin, it->valueEnd - it->valueBegin);
  }
  return out;
}

bool connStrHasPassword(std::string_view connStr) {
  if (isUri(connStr)) {
    const uriParts p = readUri(connStr);
    if (p.ambiguous) return true;
    if (auto pw = uriPassword(connStr, p); pw && pw->second > pw->first) return true;
    for (const kvItem& item : uriQueryItems(connStr, p.query)) {
      if (item.key == "password" && !item.value.empty()) return true;
    }
    return false;
  }
  // Lenient, so a string the client refuses still counts.
  const std::optional<std::vector<kvItem>> items = parseKeyValues(connStr, true);
  return std::any_of(items->begin(), items->end(), [](const kvItem& item) {
    return item.key == "password" && !item.value.empty();
  });
}

base::Result<std::vector<std::pair<std::string, std::string>>> libpqParams(
    std::string_view connStr, bool* connectTimeoutDefaulted) {
  if (connectTimeoutDefaulted != nullptr) *connectTimeoutDefaulted = false;
  std::string libpqConnStr;
  std::string settings;
  if (isUri(connStr)) {
    if (readUri(connStr).ambiguous) return {{}, base::Error::New(kCannotBeRead)};
    libpqConnStr = std::string(connStr);
  } else {
    std::optional<std::vector<kvItem>> items = parseKeyValues(connStr);
    if (!items) {
      return {{}, base::Error::New("connection string: unterminated quote or item without \"=\"")};
    }
    bool afterPassword = false;
    for (const kvItem& item : *items) {
      if (item.key == "search_path" || item.key == "statement_timeout") {
        settings += fmt::format(" -c {}={}", item.key, escapeOptionValue(item.value));
      } else if (!isLibpqKeyword(item.key)) {
        // Right after a password, the "item" may be the rest of a password written with a blank
        // and no quotes: it is not named then.
        return {
            {},
            base::Error::New(
                afterPassword ? std::string("connection string: unknown item after the "
                                            "password (is the password quoted?)")
                              : fmt::format("connection string: unknown item \"{}\"", item.key))};
      } else {
        libpqConnStr += fmt::format("{}={} ", item.key, quoteValue(item.value));
      }
      afterPassword = item.key == "password";
    }
  }
  conninfo opts = conninfoParse(libpqConnStr);
  if (!opts) return {{}, base::Error::New(kCannotBeRead)};
  std::vector<std::pair<std::string, std::string>> params;
  std::string options;
  for (PQconninfoOption* o = opts.get(); o->keyword != nullptr; ++o) {
    const std::string_view keyword = o->keyword;
    if (keyword == "connect_timeout" && (o->val == nullptr || waitsForEver(o->val))) {
      if (o->val != nullptr && connectTimeoutDefaulted != nullptr) *connectTimeoutDefaulted = true;
      params.emplace_back(keyword, std::to_string(kDefaultConnectTimeoutSecs));
      continue;
    }
    if (o->val == nullptr) {
      for (const auto& [key, value] : kDefaultKeepalives) {
        if (keyword == key) params.emplace_back(key, value);
      }
      continue;
    }
    if (keyword == "options") {
      options = o->val;
      continue;
    }
    params.emplace_back(o->keyword, o->val);
  }
  std::string all = options;
  if (!all.empty()) all.push_back(' ');
  all += kSessionSettings;
  all += settings;
  params.emplace_back("options", std::move(all));
  return {std::move(params), {}};
}

}  // namespace peldor::dbs
