#include "dbs/dbpq/conn_str.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <algorithm>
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

// The "key=value" items of a URI's query, each with where its value stands in the URI.
std::vector<kvItem> uriQueryItems(std::string_view s) {
  std::vector<kvItem> items;
  size_t q = s.find('?');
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

// The user part of a URI as libpq reads it: from "://" to the last "@" before the first "/" or
// "?" that follows, or nothing.
std::optional<std::pair<size_t, size_t>> uriUserInfo(std::string_view s) {
  size_t begin = s.find("://") + 3;
  size_t end = s.find_first_of("/?", begin);
  if (end == std::string_view::npos) end = s.size();
  size_t at = s.rfind('@', end);
  if (at == std::string_view::npos || at < begin) return std::nullopt;
  return std::make_pair(begin, at);
}

std::string uriWithoutPassword(std::string_view s) {
  std::string out(s);
  // Query items first, from the end, so the positions found before stay valid.
  std::vector<kvItem> query = uriQueryItems(out);
  for (auto it = query.rbegin(); it != query.rend(); ++it) {
    if (it->key == "password") out.erase(it->valueBegin, it->valueEnd - it->valueBegin);
  }
  if (auto ui = uriUserInfo(out)) {
    size_t colon = out.find(':', ui->first);
    if (colon != std::string::npos && colon < ui->second) out.erase(colon, ui->second - colon);
  }
  return out;
}

void addSecret(std::vector<std::string>& secrets, std::string_view raw, bool decode) {
  if (raw.empty()) return;
  secrets.emplace_back(raw);
  if (decode) secrets.push_back(percentDecoded(raw));
}

// The passwords of a URI's user part, read up to the "@" libpq would take and, for a password
// that holds a "/" or "?" unescaped, up to the last "@" of the string.
void uriSecrets(std::string_view s, std::vector<std::string>& secrets) {
  const size_t begin = s.find("://") + 3;
  std::vector<size_t> ats;
  if (auto ui = uriUserInfo(s)) ats.push_back(ui->second);
  if (size_t last = s.rfind('@'); last != std::string_view::npos && last >= begin) {
    ats.push_back(last);
  }
  for (size_t at : ats) {
    size_t colon = s.find(':', begin);
    if (colon < at) addSecret(secrets, s.substr(colon + 1, at - colon - 1), true);
  }
  for (const kvItem& item : uriQueryItems(s)) {
    if (item.key == "password") {
      addSecret(secrets, s.substr(item.valueBegin, item.valueEnd - item.valueBegin), true);
    }
  }
}

void keyValueSecrets(std::string_view s, std::vector<std::string>& secrets) {
  // Named: the optional must outlive the loop over its vector.
  const std::optional<std::vector<kvItem>> items = parseKeyValues(s, true);
  if (!items) return;
  for (const kvItem& item : *items) {
    if (item.key != "password") continue;
    addSecret(secrets, item.value, false);
    std::string_view raw = s.substr(item.valueBegin, item.valueEnd - item.valueBegin);
    addSecret(secrets, raw, false);
    if (raw.starts_with('\'')) raw.remove_prefix(1);
    if (raw.ends_with('\'')) raw.remove_suffix(1);
    addSecret(secrets, raw, false);
  }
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

}  // namespace

std::string connStrWithoutPassword(std::string_view connStr) {
  if (isUri(connStr)) {
    if (!conninfoParse(std::string(connStr))) return kUnreadable;
    // The user part ends at the first "/" or "?", so a password holding one is not removed
    // with it: every form of it is replaced as well.
    return withoutSecrets(uriWithoutPassword(connStr), connStrSecrets(connStr));
  }
  std::optional<std::vector<kvItem>> items = parseKeyValues(connStr);
  if (!items) return kUnreadable;
  std::string out(connStr);
  for (auto it = items->rbegin(); it != items->rend(); ++it) {
    if (it->key == "password") out.erase(it->valueBegin, it->valueEnd - it->valueBegin);
  }
  return out;
}

std::vector<std::string> connStrSecrets(std::string_view connStr) {
  std::vector<std::string> secrets;
  if (isUri(connStr)) {
    uriSecrets(connStr, secrets);
  } else {
    keyValueSecrets(connStr, secrets);
  }
  std::erase(secrets, std::string());
  // Longest first, so a secret that holds a shorter one is replaced whole.
  std::sort(secrets.begin(), secrets.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  secrets.erase(std::unique(secrets.begin(), secrets.end()), secrets.end());
  return secrets;
}

std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (size_t pos = text.find(secret); pos != std::string::npos;
         pos = text.find(secret, pos + 5)) {
      text.replace(pos, secret.size(), "xxxxx");
    }
  }
  return text;
}

base::Result<std::vector<std::pair<std::string, std::string>>> libpqParams(
    std::string_view connStr) {
  std::string libpqConnStr;
  std::string settings;
  if (isUri(connStr)) {
    libpqConnStr = std::string(connStr);
  } else {
    std::optional<std::vector<kvItem>> items = parseKeyValues(connStr);
    if (!items) {
      return {{}, base::Error::New("connection string: unterminated quote or item without \"=\"")};
    }
    for (const kvItem& item : *items) {
      if (item.key == "search_path" || item.key == "statement_timeout") {
        settings += fmt::format(" -c {}={}", item.key, escapeOptionValue(item.value));
        continue;
      }
      if (!isLibpqKeyword(item.key)) {
        return {{},
                base::Error::New(
                    withoutSecrets(fmt::format("connection string: unknown item \"{}\"", item.key),
                                   connStrSecrets(connStr)))};
      }
      libpqConnStr += fmt::format("{}={} ", item.key, quoteValue(item.value));
    }
  }
  conninfo opts = conninfoParse(libpqConnStr);
  if (!opts) return {{}, base::Error::New("connection string: it cannot be read")};
  std::vector<std::pair<std::string, std::string>> params;
  std::string options;
  for (PQconninfoOption* o = opts.get(); o->keyword != nullptr; ++o) {
    const std::string_view keyword = o->keyword;
    if (o->val == nullptr) {
      if (keyword == "connect_timeout") {
        params.emplace_back(keyword, std::to_string(kDefaultConnectTimeoutSecs));
      }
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
