// Rounds of a server comparison over loopback, as the HTTP benchmarks run them: each round runs
// every side once, the order turning round by round, with requests per second over many
// keep-alive connections from wrk and from h2load, and the latency of one request over one
// connection from our own client (the true mean and the 99th percentile); or, over HTTP/2 on TLS,
// requests per second from h2load with several streams on each connection. Every round's ratios to
// the reference (the last side) are printed as the round ends, then min / median / max of each
// figure and ratio over the rounds.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "load_generators.h"
#include "loopback_http.h"
#include "machine_load.h"
#include "spread.h"

namespace bench {

struct ServerSide {
  std::string name;   // "engine, never-blocking handler"
  std::string label;  // short, for the round lines: "never-blocking"
  int port = 0;
  // This side's POST body file and whole one-connection request, when it is asked another
  // request than the shape's and the rounds' own.
  std::string body_file = {};
  std::string request = {};
};

struct RoundFigures {
  double wrk_rps = -1;
  double h2load_rps = -1;
  LatencyFigures one;
};

namespace detail {

inline double WrkRps(const RoundFigures& r) { return r.wrk_rps; }
inline double H2loadRps(const RoundFigures& r) { return r.h2load_rps; }
inline double MeanUs(const RoundFigures& r) { return r.one.mean_us; }
inline double P99Us(const RoundFigures& r) { return r.one.p99_us; }

inline std::vector<double> Each(const std::vector<RoundFigures>& runs,
                                double (*figure)(const RoundFigures&)) {
  std::vector<double> out;
  for (const RoundFigures& r : runs) out.push_back(figure(r));
  return out;
}

inline std::vector<double> Ratios(const std::vector<RoundFigures>& ours,
                                  const std::vector<RoundFigures>& ref,
                                  double (*figure)(const RoundFigures&)) {
  std::vector<double> out;
  for (std::size_t i = 0; i < ours.size() && i < ref.size(); ++i) {
    out.push_back(figure(ours[i]) / figure(ref[i]));
  }
  return out;
}

inline void PrintLine(const char* what, const std::vector<double>& values, const char* format,
                      const char* unit = "") {
  std::printf("  %-22s %s%s\n", what, SpreadText(SpreadOf(values), format).c_str(), unit);
}

// Measures each side once in round `round`: measure(side index, the side's load shape) records
// the side's figures and says whether they are good. Each round starts with another side, so no
// side always runs on a warmer machine. False, naming the side, when a measurement failed.
template <class Measure>
bool RunRound(const std::vector<ServerSide>& sides, const LoadShape& shape, int round,
              Measure&& measure) {
  for (std::size_t k = 0; k < sides.size(); ++k) {
    const std::size_t s = (k + static_cast<std::size_t>(round)) % sides.size();
    LoadShape sideShape = shape;
    if (!sides[s].body_file.empty()) sideShape.body_file = sides[s].body_file;
    if (!measure(s, sideShape)) {
      std::fprintf(stderr, "a run against %s failed\n", sides[s].name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace detail

// The command line of the server benchmarks: [seconds per run, default 5] [connections, default
// 64] [rounds, default 9].
struct RoundsArgs {
  LoadShape shape;
  int rounds = 9;
};

inline RoundsArgs RoundsFromCommandLine(int argc, char** argv) {
  RoundsArgs args;
  args.rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
  args.shape.seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  args.shape.connections = argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
  args.shape.threads = ClientThreads(args.shape.connections);
  return args;
}

// The first of the programs the rounds need (wrk, h2load, nginx) that is not on the PATH, or
// null when all are.
inline const char* MissingRoundProgram() {
  for (const char* program : {"wrk", "h2load", "nginx"}) {
    if (std::system((std::string("command -v ") + program + " >/dev/null").c_str()) != 0) {
      return program;
    }
  }
  return nullptr;
}

// Runs the rounds; `request` is the whole HTTP request the one-connection client sends (the same
// as the load generators'), unless a side names its own. False when a run failed.
inline bool RunServerRounds(const std::vector<ServerSide>& sides, const LoadShape& shape,
                            const std::string& request, int rounds) {
  std::printf(
      "%d s per run, %d connections from %d client threads, %d rounds; load average at "
      "start %s\n",
      shape.seconds, shape.connections, shape.threads, rounds, LoadAverage().c_str());
  std::vector<std::vector<RoundFigures>> runs(sides.size());
  const std::size_t ref = sides.size() - 1;
  for (int round = 0; round < rounds; ++round) {
    const bool measured =
        detail::RunRound(sides, shape, round, [&](std::size_t s, const LoadShape& sideShape) {
          const std::string& sideRequest = sides[s].request.empty() ? request : sides[s].request;
          RoundFigures r;
          r.wrk_rps = Wrk(sides[s].port, sideShape);
          r.h2load_rps = H2load(sides[s].port, sideShape);
          r.one = OneConnection(sides[s].port, sideRequest, shape.seconds);
          runs[s].push_back(r);
          return r.wrk_rps > 0 && r.h2load_rps > 0 && r.one.mean_us > 0;
        });
    if (!measured) return false;
    std::printf("round %d, to %s (requests/s wrk, h2load; 1-conn mean latency):", round + 1,
                sides[ref].label.c_str());
    for (std::size_t k = 0; k < ref; ++k) {
      const RoundFigures& ours = runs[k].back();
      const RoundFigures& theirs = runs[ref].back();
      std::printf("  %s %.2f %.2f %.2fx", sides[k].label.c_str(), ours.wrk_rps / theirs.wrk_rps,
                  ours.h2load_rps / theirs.h2load_rps, ours.one.mean_us / theirs.one.mean_us);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("load average at end %s\nmin / median / max over %d rounds\n", LoadAverage().c_str(),
              rounds);
  for (std::size_t k = 0; k < sides.size(); ++k) {
    std::printf("%s\n", sides[k].name.c_str());
    detail::PrintLine("requests/s, wrk", detail::Each(runs[k], detail::WrkRps), "%.0f");
    detail::PrintLine("requests/s, h2load", detail::Each(runs[k], detail::H2loadRps), "%.0f");
    detail::PrintLine("1-conn mean (us)", detail::Each(runs[k], detail::MeanUs), "%.1f");
    detail::PrintLine("1-conn p99 (us)", detail::Each(runs[k], detail::P99Us), "%.1f");
  }
  for (std::size_t k = 0; k < ref; ++k) {
    std::printf("%s / %s\n", sides[k].name.c_str(), sides[ref].label.c_str());
    detail::PrintLine("requests/s, wrk", detail::Ratios(runs[k], runs[ref], detail::WrkRps),
                      "%.2f");
    detail::PrintLine("requests/s, h2load", detail::Ratios(runs[k], runs[ref], detail::H2loadRps),
                      "%.2f");
    detail::PrintLine("1-conn mean latency", detail::Ratios(runs[k], runs[ref], detail::MeanUs),
                      "%.2f", " (x)");
  }
  return true;
}

// The rounds over HTTP/2 on TLS: each side's port is a TLS listener, measured with h2load over
// `shape`'s connections with `streams` streams at once on each; the order turns round by round.
// Every round's ratios to the reference (the last side) are printed as the round ends, then min /
// median / max of each side's requests per second and ratio. False when a run failed.
inline bool RunH2Rounds(const std::vector<ServerSide>& sides, const LoadShape& shape, int streams,
                        int rounds) {
  std::printf(
      "HTTP/2 over TLS: %d s per run, %d connections x %d streams from %d client threads, %d "
      "rounds; load average at start %s\n",
      shape.seconds, shape.connections, streams, shape.threads, rounds, LoadAverage().c_str());
  std::vector<std::vector<double>> rps(sides.size());
  const std::size_t ref = sides.size() - 1;
  for (int round = 0; round < rounds; ++round) {
    const bool measured =
        detail::RunRound(sides, shape, round, [&](std::size_t s, const LoadShape& sideShape) {
          rps[s].push_back(H2loadOverH2(sides[s].port, sideShape, streams));
          return rps[s].back() > 0;
        });
    if (!measured) return false;
    std::printf("round %d, requests/s over HTTP/2 (to %s):", round + 1, sides[ref].label.c_str());
    for (std::size_t k = 0; k < sides.size(); ++k) {
      std::printf("  %s %.0f", sides[k].label.c_str(), rps[k].back());
      if (k != ref) std::printf(" (%.2f)", rps[k].back() / rps[ref].back());
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("load average at end %s\nmin / median / max over %d rounds\n", LoadAverage().c_str(),
              rounds);
  for (std::size_t k = 0; k < sides.size(); ++k) {
    detail::PrintLine((sides[k].label + ", req/s").c_str(), rps[k], "%.0f");
  }
  for (std::size_t k = 0; k < ref; ++k) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < rps[k].size(); ++i) ratios.push_back(rps[k][i] / rps[ref][i]);
    detail::PrintLine((sides[k].label + " / " + sides[ref].label).c_str(), ratios, "%.2f");
  }
  return true;
}

}  // namespace bench
