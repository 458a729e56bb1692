// The machine's load average, printed beside a benchmark's figures: on a shared machine the
// figures mean little without it.
#pragma once

#include <fstream>
#include <string>

namespace bench {

// "1.52 2.10 3.40" (1, 5 and 15 minutes), or "unknown".
inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(in >> one >> five >> fifteen)) return "unknown";
  return one + " " + five + " " + fifteen;
}

}  // namespace bench
