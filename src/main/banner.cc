/*
 * Builds the whole start-up banner as one string and leaves the writing to the caller. The system
 * facts and the formatted date are gathered first, then the star rows and the art are appended,
 * and last come nine labelled lines.
 */
#include "main/banner.h"

#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <thread>

#include "main/version.h"
#include "util/env_vars.h"

namespace peldor {
namespace {

constexpr std::string_view kStars = "                    ****************************\n";

// Eight lines, 69 characters wide, the last two blank.
constexpr std::array<std::string_view, 8> kArt = {
    "    *      ######  ####### #       ######   #####  ######       *    ",
    "   ***     #     # #       #       #     # #     # #     #     ***   ",
    "  *****    ######  #####   #       #     # #     # ######     *****  ",
    "   ***     #       #       #       #     # #     # #   #       ***   ",
    "    *      #       ####### ####### ######   #####  #    #       *    ",
    "                                                                     ",
    "",
    "",
};

}  // namespace

std::string RenderBanner(base::Time now) {
  utsname u{};
  // The result is not checked: `u` starts zeroed, so a failed call leaves the OS and architecture
  // values empty.
  uname(&u);
  std::time_t secs = static_cast<std::time_t>(base::UnixSeconds(now));
  std::tm tm{};
  // The date is in UTC, whatever the machine's time zone.
  gmtime_r(&secs, &tm);
  char date[64];
  std::strftime(date, sizeof date, "%A, %d %b %Y", &tm);

  std::string out = "\n";
  out += kStars;
  out += kStars;
  for (std::string_view line : kArt) {
    out += line;
    // The art rows carry no line break, unlike `kStars`, which ends in one.
    out += '\n';
  }
  out += kStars;
  out += kStars;
  out += '\n';
  const std::array<std::pair<std::string_view, std::string>, 9> facts = {{
      {"Version", std::string(kVersion)},
      {"OS", u.sysname},
      {"Architecture", u.machine},
      {"CPUs", std::to_string(std::thread::hardware_concurrency())},
      {"Build type", PELDOR_BUILD_TYPE},
      {"Source root", PELDOR_SOURCE_ROOT},
      {"Compiler", __VERSION__},
      {"PATH", util::GetEnvVar("PATH")},
      {"Date", date},
  }};
  for (const auto& [label, value] : facts) out += fmt::format("\t\t{}: {}\n", label, value);
  out += "\n\n";
  return out;
}

}  // namespace peldor
