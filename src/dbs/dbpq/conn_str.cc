#include "dbs/dbpq/conn_str.h"

#include <fmt/format.h>
#include <libpq-fe.h>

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
std::optional<std::vector<kvItem>> parseKeyValues(std::string_view s) {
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
    if (pos >= s.size() || s[pos] != '=' || item.key.empty()) return std::nullopt;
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
      if (!closed) return std::nullopt;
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

// The user part of a URI, between "://" and the "@" that ends it, or nothing.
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
  size_t q = out.find('?');
  if (q != std::string::npos) {
    size_t pos = q + 1;
    std::vector<std::pair<size_t, size_t>> cuts;
    while (pos <= out.size()) {
      size_t amp = out.find('&', pos);
      if (amp == std::string::npos) amp = out.size();
      std::string_view item(out.data() + pos, amp - pos);
      if (item.starts_with("password=")) cuts.emplace_back(pos + 9, amp);
      pos = amp + 1;
    }
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
      out.erase(it->first, it->second - it->first);
    }
  }
  if (auto ui = uriUserInfo(out)) {
    size_t colon = out.find(':', ui->first);
    if (colon != std::string::npos && colon < ui->second) out.erase(colon, ui->second - colon);
  }
  return out;
}

struct conninfoFree {
  void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};

}  // namespace

std::string connStrWithoutPassword(std::string_view connStr) {
  if (isUri(connStr)) return uriWithoutPassword(connStr);
  std::optional<std::vector<kvItem>> items = parseKeyValues(connStr);
  if (!items) return "(connection string not shown: it could not be read)";
  std::string out(connStr);
  for (auto it = items->rbegin(); it != items->rend(); ++it) {
    if (it->key == "password") out.erase(it->valueBegin, it->valueEnd - it->valueBegin);
  }
  return out;
}

std::string connStrPassword(std::string_view connStr) {
  char* err = nullptr;
  std::unique_ptr<PQconninfoOption, conninfoFree> opts(
      PQconninfoParse(std::string(connStr).c_str(), &err));
  PQfreemem(err);
  if (opts) {
    for (PQconninfoOption* o = opts.get(); o->keyword != nullptr; ++o) {
      if (std::string_view(o->keyword) == "password" && o->val) return o->val;
    }
    return "";
  }
  if (auto items = parseKeyValues(connStr)) {
    for (const kvItem& item : *items) {
      if (item.key == "password") return item.value;
    }
  }
  return "";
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
      libpqConnStr += fmt::format("{}={} ", item.key, quoteValue(item.value));
    }
  }
  char* errmsg = nullptr;
  std::unique_ptr<PQconninfoOption, conninfoFree> opts(
      PQconninfoParse(libpqConnStr.c_str(), &errmsg));
  if (!opts) {
    std::string why = errmsg ? errmsg : "out of memory";
    PQfreemem(errmsg);
    while (!why.empty() && isSpace(why.back())) why.pop_back();
    return {{}, base::Error::New("connection string: " + why)};
  }
  std::vector<std::pair<std::string, std::string>> params;
  std::string options;
  for (PQconninfoOption* o = opts.get(); o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    if (std::string_view(o->keyword) == "options") {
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
