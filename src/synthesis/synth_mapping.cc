/*
 * Parses the dotted option text into a mapping. The text is cut at its dots, each piece is
 * dispatched on its first letter, and the values gather in a local mapping that replaces the
 * object only once the whole text has passed. The two helpers word the errors, naming the option
 * letter and the refused text.
 */
#include "synthesis/synth_mapping.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace peldor::synthesis {
namespace {

// The divisors of 60. The allowed-values message in UnmarshalFlag repeats this list, so the two
// must change together.
constexpr std::array kIntervals = {1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60};

// One leading plus is dropped because from_chars takes a minus but no plus. The number must fill
// the whole text and fit an int: "+7" gives 7, while "7x" fails and leaves `out` untouched.
base::Error ParseInt(char key, std::string_view text, int& out) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return base::Error::New(
        fmt::format("invalid argument for flag `-{}' (expected int): {:?}", key, text));
  }
  out = v;
  return {};
}

base::Error NotAllowed(char key, std::string_view text, std::string_view allowed) {
  return base::Error::New(fmt::format("Invalid value `{}' for option `-{}'. Allowed values are: {}",
                                      text, key, allowed));
}

}  // namespace

// The settings are read the way short command-line options are: the type becomes "-t<type>"
// and every further piece "-<letter><value>". A piece with no letter is a stray argument.
base::Error SynthMapping::UnmarshalFlag(std::string_view value) {
  if (value.empty()) {
    *this = SynthMapping{};
    return {};
  }
  SynthMapping m{"HOST", 5, 5, "FIXED", DefaultInterval, DefaultExpiration};
  // With the letter put in front, the type passes through the same switch as the rest: "VM.r3" is
  // read as "tVM" and "r3".
  std::string text = "t" + std::string(value);
  std::vector<std::string_view> leftovers;
  std::string_view rest = text;
  for (;;) {
    std::size_t dot = rest.find('.');
    std::string_view piece = rest.substr(0, dot);
    if (piece.empty()) {
      // Two dots in a row or a dot at the end give an empty piece. It is only noted here, so a bad
      // setting further on is reported first.
      leftovers.push_back(piece);
    } else {
      char key = piece.front();
      std::string_view arg = piece.substr(1);
      // Only the known letters are checked here; a lone unknown letter goes on to the "unknown
      // flag" error.
      if (arg.empty() && std::string_view("trcsie").find(key) != std::string_view::npos) {
        return base::Error::New(fmt::format("expected argument for flag `-{}'", key));
      }
      switch (key) {
        case 't':
          if (arg != "HOST" && arg != "VM") return NotAllowed(key, arg, "HOST or VM");
          m.RsrcType = std::string(arg);
          break;
        case 'r':
          if (auto err = ParseInt(key, arg, m.RsrcCount)) return err;
          break;
        case 'c':
          if (auto err = ParseInt(key, arg, m.CounterCount)) return err;
          break;
        case 's':
          if (arg != "FIXED") return NotAllowed(key, arg, "FIXED");
          m.Strategy = std::string(arg);
          break;
        case 'i': {
          int interval = 0;
          if (auto err = ParseInt(key, arg, interval)) return err;
          if (std::find(kIntervals.begin(), kIntervals.end(), interval) == kIntervals.end()) {
            return NotAllowed(key, arg, "1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30 or 60");
          }
          m.Interval = interval;
          break;
        }
        case 'e':
          if (auto err = ParseInt(key, arg, m.Expiration)) return err;
          break;
        default:
          return base::Error::New(fmt::format("unknown flag `{}'", key));
      }
    }
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (!leftovers.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < leftovers.size(); ++i) {
      if (i > 0) joined += '|';
      joined += leftovers[i];
    }
    return base::Error::New("Error in parsing mapping with unknown flags - " + joined);
  }
  *this = std::move(m);
  return {};
}

}  // namespace peldor::synthesis
