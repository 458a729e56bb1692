/*
 * Matches a text against a shell pattern without building a compiled form. MatchPattern first has
 * WellFormed read the whole pattern, then takes it apart with ScanChunk into pieces of optional
 * stars followed by star-free text. MatchChunk fits each piece to the front of the remaining name,
 * and after a star the piece is tried at later positions up to the next "/". All pieces are views
 * into the caller's strings, so nothing is copied.
 */
#include "torvane/property/pattern.h"

#include <optional>

namespace peldor::torvane::property {
namespace {

// Only "*" and "?" refuse the separator; a class such as "[^a]" can match it.
constexpr char kSeparator = '/';
// This is also a real character, three bytes long in UTF-8, so an invalid byte is recognised by
// this value together with length 1.
constexpr char32_t kRuneError = 0xFFFD;

struct Rune {
  char32_t r = kRuneError;
  std::size_t n = 1;
};

// The first UTF-8 character of `s` (not empty); a byte that starts no valid character is
// kRuneError of length 1.
Rune DecodeRune(std::string_view s) {
  auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) return {b, 1};
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (n == 0 || b > 0xF4 || s.size() < n) return {};
  // The mask keeps the payload bits of the lead byte: for c3 a9, n is 2, the mask is 0x1F, and 3
  // shifted by 6 plus 0x29 gives 0xE9.
  char32_t r = b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) return {};
    r = (r << 6) | (c & 0x3F);
  }
  // Smallest value for each length, indexed by n. It rejects overlong forms such as c0 80, which
  // would decode to 0 in two bytes.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (r < kMin[n] || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {};
  return {r, n};
}

struct Chunk {
  bool star = false;
  std::string_view chunk;
  std::string_view rest;
};

// The leading stars and the text up to the next star outside a class.
Chunk ScanChunk(std::string_view pattern) {
  Chunk c;
  while (!pattern.empty() && pattern.front() == '*') {
    pattern.remove_prefix(1);
    c.star = true;
  }
  bool in_range = false;
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char ch = pattern[i];
    if (ch == '\\') {
      // Skips the escaped character, so "\*" does not end the chunk. A trailing backslash stays in
      // the chunk for MatchChunk to report.
      if (i + 1 < pattern.size()) ++i;
    } else if (ch == '[') {
      in_range = true;
    } else if (ch == ']') {
      in_range = false;
    } else if (ch == '*' && !in_range) {
      break;
    }
  }
  c.chunk = pattern.substr(0, i);
  c.rest = pattern.substr(i);
  return c;
}

// One end of a class range; none when malformed.
std::optional<char32_t> ClassChar(std::string_view& chunk) {
  if (chunk.empty() || chunk.front() == '-' || chunk.front() == ']') return std::nullopt;
  if (chunk.front() == '\\') {
    chunk.remove_prefix(1);
    if (chunk.empty()) return std::nullopt;
  }
  Rune r = DecodeRune(chunk);
  if (r.r == kRuneError && r.n == 1) return std::nullopt;
  chunk.remove_prefix(r.n);
  // A class still needs its "]", so running out here is malformed. It also guarantees that the
  // caller can look at the next character.
  if (chunk.empty()) return std::nullopt;
  return r.r;
}

enum class ChunkResult { kMatch, kNoMatch, kBad };

// Matches `chunk` (no stars) against the start of `s`; on a match `s` keeps what follows. The
// whole chunk is read even after a mismatch, so a malformed chunk is always reported.
ChunkResult MatchChunk(std::string_view chunk, std::string_view& s) {
  bool failed = false;
  while (!chunk.empty()) {
    // From here on `s` is no longer read; the rest of the chunk is only checked for its syntax.
    if (!failed && s.empty()) failed = true;
    switch (chunk.front()) {
      case '[': {
        char32_t r = 0;
        if (!failed) {
          Rune rune = DecodeRune(s);
          r = rune.r;
          s.remove_prefix(rune.n);
        }
        chunk.remove_prefix(1);
        bool negated = false;
        if (!chunk.empty() && chunk.front() == '^') {
          negated = true;
          chunk.remove_prefix(1);
        }
        bool match = false;
        int ranges = 0;
        for (;;) {
          // A "]" closes the class only after at least one range; before that it goes to
          // ClassChar, which rejects it.
          if (!chunk.empty() && chunk.front() == ']' && ranges > 0) {
            chunk.remove_prefix(1);
            break;
          }
          std::optional<char32_t> lo = ClassChar(chunk);
          if (!lo) return ChunkResult::kBad;
          char32_t hi = *lo;
          if (chunk.front() == '-') {
            chunk.remove_prefix(1);
            std::optional<char32_t> end = ClassChar(chunk);
            if (!end) return ChunkResult::kBad;
            hi = *end;
          }
          if (*lo <= r && r <= hi) match = true;
          ++ranges;
        }
        // Fails when a plain class did not match or a negated one did.
        if (match == negated) failed = true;
        break;
      }
      case '?':
        if (!failed) {
          if (s.front() == kSeparator) failed = true;
          s.remove_prefix(DecodeRune(s).n);
        }
        chunk.remove_prefix(1);
        break;
      case '\\':
        chunk.remove_prefix(1);
        if (chunk.empty()) return ChunkResult::kBad;
        [[fallthrough]];
      default:
        if (!failed) {
          // Literals are compared byte by byte, so a longer character matches as the sequence of
          // its bytes.
          if (chunk.front() != s.front()) failed = true;
          s.remove_prefix(1);
        }
        chunk.remove_prefix(1);
    }
  }
  return failed ? ChunkResult::kNoMatch : ChunkResult::kMatch;
}

bool WellFormed(std::string_view pattern) {
  while (!pattern.empty()) {
    Chunk c = ScanChunk(pattern);
    std::string_view none;
    // Empty text fails at once but still makes MatchChunk read the whole chunk, so only kBad
    // matters.
    if (MatchChunk(c.chunk, none) == ChunkResult::kBad) return false;
    pattern = c.rest;
  }
  return true;
}

}  // namespace

bool MatchPattern(std::string_view pattern, std::string_view name) {
  // Checked up front because the loop below can return before it reaches a malformed later chunk.
  if (!WellFormed(pattern)) return false;
  while (!pattern.empty()) {
    Chunk c = ScanChunk(pattern);
    pattern = c.rest;
    if (c.star && c.chunk.empty()) return name.find(kSeparator) == std::string_view::npos;
    std::string_view t = name;
    // The last chunk must use up the name; earlier ones may leave a remainder.
    if (MatchChunk(c.chunk, t) == ChunkResult::kMatch && (t.empty() || !pattern.empty())) {
      name = t;
      continue;
    }
    bool advanced = false;
    if (c.star) {
      // The star takes i + 1 bytes. For "a*c" on "abbbc", "bbbc" remains after the "a", and the
      // "c" fits once the star has taken three.
      for (std::size_t i = 0; i < name.size() && name[i] != kSeparator; ++i) {
        t = name.substr(i + 1);
        if (MatchChunk(c.chunk, t) != ChunkResult::kMatch) continue;
        // A last chunk that leaves text over is tried further on: "*a" on "aa" fits only at the
        // second "a".
        if (pattern.empty() && !t.empty()) continue;
        name = t;
        advanced = true;
        break;
      }
    }
    if (!advanced) return false;
  }
  return name.empty();
}

}  // namespace peldor::torvane::property
