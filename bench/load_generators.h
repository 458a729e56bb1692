// Runs a load generator (wrk or h2load) against a loopback port and reads the requests per
// second it reports; for the benchmarks that measure a server under many connections, over
// HTTP/1.1 or over HTTP/2 on TLS.
// Both need their Debian packages (scripts/install-deps.sh installs them).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

struct LoadShape {
  int seconds = 5;
  int connections = 64;
  int threads = 4;
  // When set, each request is a POST of this file's bytes with this content type; otherwise a
  // GET.
  std::string body_file;
  std::string content_type;
  // The path every request asks for.
  std::string path = "/";
};

namespace detail {

// Runs `cmd` and hands each line of its output to `on_line`.
template <class OnLine>
void EachLine(const std::string& cmd, OnLine on_line) {
  FILE* out = ::popen(cmd.c_str(), "r");
  if (!out) return;
  char line[512];
  while (std::fgets(line, sizeof line, out)) on_line(std::string(line));
  ::pclose(out);
}

inline std::string Url(int port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace detail

// Requests per second, or -1 when wrk failed or saw answers other than 2xx (their line goes to
// standard error). wrk reads the body to send from a Lua script written beside the body file.
inline double Wrk(int port, const LoadShape& shape) {
  std::string script;
  if (!shape.body_file.empty()) {
    script = shape.body_file + ".lua";
    FILE* lua = std::fopen(script.c_str(), "w");
    if (!lua) return -1;
    std::fprintf(lua,
                 "local f = io.open(\"%s\", \"rb\")\nwrk.body = f:read(\"*a\")\nf:close()\n"
                 "wrk.method = \"POST\"\nwrk.headers[\"Content-Type\"] = \"%s\"\n",
                 shape.body_file.c_str(), shape.content_type.c_str());
    std::fclose(lua);
  }
  const std::string cmd =
      "wrk -t" + std::to_string(shape.threads) + " -c" + std::to_string(shape.connections) + " -d" +
      std::to_string(shape.seconds) + "s " + (script.empty() ? "" : "-s " + script + " ") +
      detail::Url(port, shape.path) + " 2>&1";
  double rps = -1;
  bool failed = false;
  detail::EachLine(cmd, [&](const std::string& line) {
    if (line.starts_with("Requests/sec:")) rps = std::atof(line.c_str() + 13);
    if (line.find("Non-2xx") != std::string::npos ||
        line.find("Socket errors") != std::string::npos) {
      std::fputs(line.c_str(), stderr);
      failed = true;
    }
  });
  return failed ? -1 : rps;
}

namespace detail {

// Runs an h2load command (options first, the URL last) with `shape`'s duration and body;
// requests per second, or -1 when h2load failed, not every request succeeded, or (with
// `wantH2`) the server did not choose h2.
inline double RunH2load(std::string cmd, const LoadShape& shape, const std::string& url,
                        bool wantH2) {
  cmd += " -D " + std::to_string(shape.seconds) + " --warm-up-time=1 ";
  if (!shape.body_file.empty()) {
    cmd += "-d " + shape.body_file + " -H 'Content-Type: " + shape.content_type + "' ";
  }
  cmd += url + " 2>&1";
  double rps = -1;
  long done = -1;
  long succeeded = -2;
  bool h2 = false;
  EachLine(cmd, [&](const std::string& line) {
    if (line.starts_with("Application protocol: h2")) h2 = true;
    if (line.starts_with("finished in")) {
      const std::size_t comma = line.find(", ");
      if (comma != std::string::npos) rps = std::atof(line.c_str() + comma + 2);
    }
    if (line.starts_with("requests:")) {
      std::sscanf(line.c_str(), "requests: %*d total, %*d started, %ld done, %ld succeeded", &done,
                  &succeeded);
    }
  });
  if (wantH2 && !h2) {
    std::fprintf(stderr, "h2load: the server did not choose h2\n");
    return -1;
  }
  if (done != succeeded) {
    std::fprintf(stderr, "h2load: %ld of %ld requests succeeded\n", succeeded, done);
    return -1;
  }
  return rps;
}

}  // namespace detail

// Requests per second over HTTP/1.1, or -1 when h2load failed or not every request succeeded.
inline double H2load(int port, const LoadShape& shape) {
  return detail::RunH2load(
      "h2load --h1 -t" + std::to_string(shape.threads) + " -c" + std::to_string(shape.connections),
      shape, detail::Url(port, shape.path), false);
}

// Requests per second over HTTP/2 on TLS, `streams` at once on each connection, with h2load
// offering "h2" alone; -1 when h2load failed, did not get HTTP/2, or not every request
// succeeded.
inline double H2loadOverH2(int port, const LoadShape& shape, int streams) {
  return detail::RunH2load("h2load --npn-list=h2 -t" + std::to_string(shape.threads) + " -c" +
                               std::to_string(shape.connections) + " -m" + std::to_string(streams),
                           shape, "https://127.0.0.1:" + std::to_string(port) + shape.path, true);
}

}  // namespace bench
