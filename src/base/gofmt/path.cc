/*
 * Works on path text alone. Clean makes one pass from left to right, copying elements into a new
 * string and backing out of it on ".."; Join and Dir prepare a text and hand it to Clean, while
 * Base and Ext only cut the input.
 */
#include "base/gofmt/path.h"

namespace peldor::base::gofmt::path {

std::string Clean(std::string_view p) {
  if (p.empty()) return ".";
  const bool rooted = p[0] == '/';
  const size_t n = p.size();
  std::string out;
  out.reserve(n);
  // `dotdot` is where the output can no longer be backtracked by "..".
  size_t r = 0;
  size_t dotdot = 0;
  if (rooted) {
    out += '/';
    r = dotdot = 1;
  }
  while (r < n) {
    if (p[r] == '/') {
      ++r;
    } else if (p[r] == '.' && (r + 1 == n || p[r + 1] == '/')) {
      ++r;
    } else if (p[r] == '.' && p[r + 1] == '.' && (r + 2 == n || p[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        // Drops the last element and its slash: "a/b" becomes "a", while "/a" stops at "/" because
        // `dotdot` is 1.
        out.pop_back();
        while (out.size() > dotdot && out.back() != '/') out.pop_back();
        if (out.size() > dotdot && out.back() == '/') out.pop_back();
      } else if (!rooted) {
        if (!out.empty()) out += '/';
        out += "..";
        // Moves the barrier past this "..", so a later ".." adds another instead of removing it.
        dotdot = out.size();
      }
    } else {
      // A rooted output of size 1 is just "/", which already separates.
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += '/';
      for (; r < n && p[r] != '/'; ++r) out += p[r];
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string Join(std::initializer_list<std::string_view> elems) {
  std::string joined;
  bool any = false;
  for (std::string_view e : elems) {
    if (e.empty()) continue;
    if (any) joined += '/';
    joined += e;
    any = true;
  }
  if (!any) return "";
  return Clean(joined);
}

std::string Base(std::string_view p) {
  if (p.empty()) return ".";
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  if (const size_t i = p.rfind('/'); i != std::string_view::npos) p.remove_prefix(i + 1);
  if (p.empty()) return "/";
  return std::string(p);
}

std::string Dir(std::string_view p) {
  const size_t i = p.rfind('/');
  // The slash is kept so that "/a" gives "/"; without it Clean would get an empty text and answer
  // ".".
  return Clean(i == std::string_view::npos ? std::string_view() : p.substr(0, i + 1));
}

std::string Ext(std::string_view p) {
  for (size_t i = p.size(); i > 0 && p[i - 1] != '/'; --i) {
    if (p[i - 1] == '.') return std::string(p.substr(i - 1));
  }
  return "";
}

}  // namespace peldor::base::gofmt::path
