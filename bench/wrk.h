// Runs wrk against a loopback port and reads its figures; for the benchmarks that measure a
// server under load. A Lua script, when given, shapes the requests (method, body).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

// wrk's duration text ("35.12us", "1.20ms", "2.00s") in microseconds.
inline double WrkMicros(const std::string& text) {
  double v = std::atof(text.c_str());
  if (text.ends_with("us")) return v;
  if (text.ends_with("ms")) return v * 1e3;
  if (text.ends_with("s")) return v * 1e6;
  return -1;
}

// Negative figures mean wrk could not run or did not report them.
struct WrkFigures {
  double rps = -1;
  double mean_us = -1;
  double p99_us = -1;
};

// Lines that report answers other than 2xx go to standard error.
inline WrkFigures Wrk(int port, int seconds, int connections, const std::string& script = "") {
  int threads = std::min(connections, 2);
  std::string cmd = "wrk --latency -t" + std::to_string(threads) + " -c" +
                    std::to_string(connections) + " -d" + std::to_string(seconds) + "s " +
                    (script.empty() ? "" : "-s " + script + " ") +
                    "http://127.0.0.1:" + std::to_string(port) + "/ 2>&1";
  WrkFigures f;
  FILE* out = ::popen(cmd.c_str(), "r");
  if (!out) return f;
  char line[512];
  while (std::fgets(line, sizeof line, out)) {
    std::string text(line);
    char first[64] = {0};
    char second[64] = {0};
    if (text.starts_with("Requests/sec:")) f.rps = std::atof(text.substr(13).c_str());
    // "Latency" also starts the line "Latency Distribution", which holds no figure.
    if (std::sscanf(line, " Latency %63s", first) == 1 && WrkMicros(first) >= 0) {
      f.mean_us = WrkMicros(first);
    }
    if (std::sscanf(line, " 99%% %63s", second) == 1) f.p99_us = WrkMicros(second);
    if (text.find("Non-2xx") != std::string::npos) std::fputs(line, stderr);
  }
  ::pclose(out);
  return f;
}
