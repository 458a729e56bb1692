// The smallest, middle and largest of a benchmark's figures over its rounds, as the benchmarks
// print them.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Spread {
  double min = -1;
  double median = -1;
  double max = -1;
};

inline Spread SpreadOf(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {v.front(), median, v.back()};
}

// "min / median / max", e.g. "0.61 / 0.72 / 0.80".
inline std::string SpreadText(const Spread& s, const char* format = "%.2f") {
  char part[64];
  std::string out;
  for (double v : {s.min, s.median, s.max}) {
    std::snprintf(part, sizeof part, format, v);
    if (!out.empty()) out += " / ";
    out += part;
  }
  return out;
}

}  // namespace bench
