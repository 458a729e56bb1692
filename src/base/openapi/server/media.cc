/*
 * Parses media types and picks the one an answer is written in, with the JSON codecs alongside.
 * ConsumeToken and ConsumeQuoted cut what they read off the front of the caller's view, so a
 * parser advances through a header value without copying it. ConsumeParameters serves
 * ParseMediaType as a syntax check and hands ParseAccept the quality. NegotiateContentType then
 * scores the offers against the parsed ranges, both sides in lower case.
 */
#include "base/openapi/server/media.h"

#include <charconv>
#include <optional>

#include "base/json/decode.h"
#include "base/json/encode.h"

namespace peldor::base::openapi::server {
namespace {

bool IsTokenChar(char c) {
  static constexpr std::string_view kSpecials = "()<>@,;:\\\"/[]?=";
  // Blanks, control characters and bytes outside ASCII end a token; where char is signed, the
  // latter are negative and fail the first test.
  return c > ' ' && c < 0x7f && kSpecials.find(c) == std::string_view::npos;
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view ConsumeToken(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && IsTokenChar(s[n])) ++n;
  std::string_view token = s.substr(0, n);
  s.remove_prefix(n);
  return token;
}

// A quoted string with its backslash escapes; false when it does not close.
bool ConsumeQuoted(std::string_view& s) {
  if (s.empty() || s.front() != '"') return false;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      // Skips the escaped character, so \" does not close the string. A backslash at the very end
      // runs past the text and counts as unclosed.
      ++i;
      continue;
    }
    if (s[i] == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
  }
  return false;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The parameters after a media type: `; name=value` pairs, a trailing ";" allowed; each name
// and value handed to `take` (the value without its quotes' escapes resolved).
template <class Take>
bool ConsumeParameters(std::string_view rest, Take take) {
  for (;;) {
    rest = TrimSpace(rest);
    if (rest.empty()) return true;
    if (rest.front() != ';') return false;
    rest = TrimSpace(rest.substr(1));
    // A ";" with nothing after it is accepted here.
    if (rest.empty()) return true;
    std::string_view name = ConsumeToken(rest);
    if (name.empty() || rest.empty() || rest.front() != '=') return false;
    rest.remove_prefix(1);
    std::string_view value;
    if (!rest.empty() && rest.front() == '"') {
      std::string_view before = rest;
      if (!ConsumeQuoted(rest)) return false;
      // The difference in size is what was consumed, quotes included, and 2 takes the quotes off:
      // "a;b" consumes 5 characters and leaves the 3 of a;b.
      value = before.substr(1, before.size() - rest.size() - 2);
    } else {
      value = ConsumeToken(rest);
      if (value.empty()) return false;
    }
    take(name, value);
  }
}

// One media range of an "Accept" header, with its quality.
struct AcceptSpec {
  std::string range;
  double q = 1;
};

std::optional<double> ParseQuality(std::string_view text) {
  double q = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), q);
  // The number must fill the whole text and lie within 0 and 1, so "0.5x", "-1" and "1.5" give
  // none.
  if (ec != std::errc() || end != text.data() + text.size() || q < 0 || q > 1) return std::nullopt;
  return q;
}

std::vector<AcceptSpec> ParseAccept(const http::Header& header) {
  std::vector<AcceptSpec> specs;
  for (const std::string& field : header.Values("Accept")) {
    std::string_view rest = field;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view part = TrimSpace(rest.substr(0, comma));
      // Without a further comma the rest becomes empty, which ends the loop after this part.
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      size_t semi = part.find(';');
      std::string_view range = TrimSpace(part.substr(0, semi));
      // Empty list elements, as in "a/b,,c/d", are passed over.
      if (range.empty()) continue;
      AcceptSpec spec{Lower(range), 1};
      bool valid = true;
      if (semi != std::string_view::npos) {
        valid = ConsumeParameters(part.substr(semi),
                                  [&](std::string_view name, std::string_view value) {
                                    if (Lower(name) != "q") return;
                                    if (std::optional<double> q = ParseQuality(value)) {
                                      spec.q = *q;
                                    } else {
                                      valid = false;
                                    }
                                  });
      }
      if (valid) specs.push_back(std::move(spec));
    }
  }
  return specs;
}

// An offer without its parameters, in lower case.
std::string Bare(std::string_view offer) {
  return Lower(TrimSpace(offer.substr(0, offer.find(';'))));
}

}  // namespace

Consumer JSONConsumer() {
  return [](std::string_view body, reflect::Value target) {
    json::ParseOptions options;
    options.max_depth = 1000;
    return json::Unmarshal(body, target, options);
  };
}

Producer JSONProducer() {
  return [](std::string& out, reflect::Value value) {
    json::EncodeOptions options;
    options.escape_html = false;
    if (Error err = json::AppendEncoded(out, value, options)) return err;
    out += '\n';
    return Error();
  };
}

Result<std::string> ParseMediaType(std::string_view value) {
  std::string_view rest = TrimSpace(value);
  std::string_view type = ConsumeToken(rest);
  // The checks run from left to right, so the error names the first thing wrong. No blank is
  // skipped around the slash: "a /b" fails for the missing slash.
  if (type.empty()) return {{}, Error::New("mime: no media type")};
  if (rest.empty() || rest.front() != '/') {
    return {{}, Error::New("mime: expected slash after first token")};
  }
  rest.remove_prefix(1);
  std::string_view subtype = ConsumeToken(rest);
  if (subtype.empty()) return {{}, Error::New("mime: expected token after slash")};
  rest = TrimSpace(rest);
  if (!rest.empty() && rest.front() != ';') {
    return {{}, Error::New("mime: unexpected content after media subtype")};
  }
  // The parameters are read for their syntax alone, so the callback drops them.
  if (!ConsumeParameters(rest, [](std::string_view, std::string_view) {})) {
    return {{}, Error::New("mime: invalid media parameter")};
  }
  return {Lower(type) + "/" + Lower(subtype), {}};
}

std::string NegotiateContentType(const http::Header& header, const std::vector<std::string>& offers,
                                 std::string fallback) {
  if (offers.empty()) return fallback;
  const std::vector<AcceptSpec> specs = ParseAccept(header);
  // No usable range counts as no preference. This covers a missing header and also one whose
  // ranges were all dropped for malformed parameters.
  if (specs.empty()) return offers.front();
  // Each offer takes the quality of the most specific range that matches it (an exact type,
  // then "type/*", then "*/*"), so "*/*, text/plain;q=0" refuses text/plain.
  int bestKind = 3;
  double bestQ = 0;
  const std::string* best = nullptr;
  for (const std::string& offer : offers) {
    const std::string bare = Bare(offer);
    int kind = 3;
    double q = 0;
    for (const AcceptSpec& spec : specs) {
      int k;
      if (spec.range == bare) {
        k = 0;
      } else if (spec.range.size() > 2 && spec.range.ends_with("/*") &&
                 bare.starts_with(std::string_view(spec.range).substr(0, spec.range.size() - 1))) {
        k = 1;
      } else if (spec.range == "*/*") {
        k = 2;
      } else {
        continue;
      }
      // A more specific range replaces the quality even when its own is lower; between ranges of
      // the same kind the higher quality counts.
      if (k < kind || (k == kind && spec.q > q)) {
        kind = k;
        q = spec.q;
      }
    }
    // The test for q > 0 keeps a refused offer out: with quality 0 it would tie with the initial
    // bestQ and win by its kind. A full tie changes nothing, so the earlier offer stays.
    if (q > bestQ || (q == bestQ && q > 0 && kind < bestKind)) {
      bestQ = q;
      bestKind = kind;
      best = &offer;
    }
  }
  return best != nullptr ? *best : fallback;
}

}  // namespace peldor::base::openapi::server
