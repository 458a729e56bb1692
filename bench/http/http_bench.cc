// The server engine for a small JSON answer, driven by wrk over loopback, beside nginx serving the
// same bytes in the same run: requests per second over many keep-alive connections, and the
// latency of one request over one connection (mean and 99th percentile). Our engine is measured
// twice: with a handler declared as never blocking (it runs on the I/O thread) and with one that
// may block (it runs on the handler pool).
//
//   http_bench [seconds per run, default 5] [connections, default 64] [rounds, default 3]
//
// Each round runs every side once, the order turning round by round; the figures are the medians
// of the rounds. Needs wrk and nginx (scripts/install-deps.sh installs both). nginx runs from a
// configuration in a temporary directory, on its own loopback port, and is stopped at the end or
// when the benchmark is interrupted.
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../wrk.h"
#include "base/http/server/server.h"

namespace {

using peldor::base::Context;
using namespace peldor::base::http;

constexpr const char* kAnswer = R"({"status":"ok","value":42})";
constexpr int kWorkers = 2;  // I/O threads of our engine, worker processes of nginx

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool WaitForPort(int port) {
  for (int i = 0; i < 100; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

pid_t StartNginx(const std::string& dir, int port) {
  std::ofstream conf(dir + "/nginx.conf");
  conf << "worker_processes " << kWorkers << ";\n"
       << "pid " << dir << "/nginx.pid;\n"
       << "error_log " << dir << "/error.log;\n"
       << "events { worker_connections 1024; }\n"
       << "http {\n"
       << "  access_log off;\n"
       << "  client_body_temp_path " << dir << "/body;\n"
       << "  proxy_temp_path " << dir << "/proxy;\n"
       << "  fastcgi_temp_path " << dir << "/fastcgi;\n"
       << "  uwsgi_temp_path " << dir << "/uwsgi;\n"
       << "  scgi_temp_path " << dir << "/scgi;\n"
       << "  keepalive_requests 1000000;\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << port << ";\n"
       << "    location / { default_type application/json; return 200 '" << kAnswer << "'; }\n"
       << "  }\n"
       << "}\n";
  conf.close();
  pid_t pid = ::fork();
  if (pid == 0) {
    std::string conf_path = dir + "/nginx.conf";
    ::execlp("nginx", "nginx", "-p", dir.c_str(), "-c", conf_path.c_str(), "-g", "daemon off;",
             static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  return pid;
}

// nginx and its directory, removed at the end or on SIGINT/SIGTERM (a thread waits for them, so
// the clean-up runs outside a signal handler).
class Nginx {
 public:
  Nginx() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    dir_ = (std::filesystem::temp_directory_path() / "peldor-nginx-XXXXXX").string();
    if (!::mkdtemp(dir_.data())) return;
    port_ = FreePort();
    pid_ = StartNginx(dir_, port_);
    up_ = WaitForPort(port_);
    watcher_ = std::jthread([this, set](const std::stop_token& stop) {
      int sig = 0;
      sigwait(&set, &sig);
      if (stop.stop_requested()) return;
      std::fprintf(stderr, "http_bench: interrupted, stopping nginx\n");
      Stop();
      std::_Exit(130);
    });
  }
  // The watcher is woken by a signal of its own wait set, sees the stop and ends; it is joined
  // before the members it reads go.
  ~Nginx() {
    Stop();
    if (watcher_.joinable()) {
      watcher_.request_stop();
      pthread_kill(watcher_.native_handle(), SIGTERM);
    }
  }

  bool up() const { return up_; }
  int port() const { return port_; }

  void Stop() {
    pid_t pid = pid_.exchange(0);
    if (pid <= 0) return;
    ::kill(pid, SIGQUIT);
    ::waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::string dir_;
  int port_ = 0;
  std::atomic<pid_t> pid_ = 0;
  bool up_ = false;
  std::jthread watcher_;  // last, so it is joined first
};

struct Side {
  std::string name;
  int port = 0;
  std::vector<WrkFigures> many;  // over many connections
  std::vector<WrkFigures> one;   // over one connection
};

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double MedianOf(const std::vector<WrkFigures>& runs, double WrkFigures::*field) {
  std::vector<double> v;
  for (const WrkFigures& f : runs) v.push_back(f.*field);
  return Median(v);
}

std::unique_ptr<Server> Serve(bool may_block, int& port) {
  ServerConfig config;
  config.io_threads = kWorkers;
  config.handler_may_block = may_block;
  config.handler = [](const Context&, const Request&, ResponseWriter& w) {
    w.header().Set("Content-Type", "application/json");
    w.Write(kAnswer);
  };
  auto server = NewServer(std::move(config));
  ListenerConfig listener;
  listener.host = "127.0.0.1";
  auto [bound, err] = server->Listen(listener);
  if (err) {
    std::fprintf(stderr, "http_bench: %s\n", err.Text().c_str());
    return nullptr;
  }
  port = bound.port;
  return server;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  int connections = argc > 2 ? std::atoi(argv[2]) : 64;
  int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  if (std::system("command -v wrk >/dev/null && command -v nginx >/dev/null") != 0) {
    std::fprintf(stderr, "http_bench: wrk and nginx are needed (scripts/install-deps.sh)\n");
    return 1;
  }
  Nginx nginx;
  if (!nginx.up()) {
    std::fprintf(stderr, "http_bench: nginx did not start\n");
    return 1;
  }
  std::vector<Side> sides(3);
  auto inline_server = Serve(false, sides[0].port);
  auto pooled_server = Serve(true, sides[1].port);
  if (!inline_server || !pooled_server) return 1;
  sides[0].name = "peldor engine, never-blocking handler";
  sides[1].name = "peldor engine, handler that may block";
  sides[2].name = "nginx (reference)";
  sides[2].port = nginx.port();

  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < sides.size(); ++k) {
      // Each round starts with another side, so no side always runs on a warmer machine.
      Side& side = sides[(k + static_cast<std::size_t>(round)) % sides.size()];
      side.many.push_back(Wrk(side.port, seconds, connections));
      side.one.push_back(Wrk(side.port, seconds, 1));
    }
  }
  nginx.Stop();
  inline_server->Shutdown(std::chrono::seconds(1));
  pooled_server->Shutdown(std::chrono::seconds(1));

  std::printf("small JSON answer over loopback, %d s per run, median of %d rounds\n", seconds,
              rounds);
  std::printf("%-40s %14s %14s %12s\n", "", "requests/s", "1-conn mean", "1-conn p99");
  std::printf("%-40s %14s %14s %12s\n", "", std::to_string(connections).append(" conns").c_str(),
              "(us)", "(us)");
  const Side& ref = sides[2];
  const double ref_rps = MedianOf(ref.many, &WrkFigures::rps);
  bool ok = ref_rps > 0;
  for (const Side& side : sides) {
    const double rps = MedianOf(side.many, &WrkFigures::rps);
    const double mean = MedianOf(side.one, &WrkFigures::mean_us);
    const double p99 = MedianOf(side.one, &WrkFigures::p99_us);
    ok = ok && rps > 0;
    std::printf("%-40s %14.0f %14.1f %12.1f\n", side.name.c_str(), rps, mean, p99);
  }
  for (std::size_t k = 0; k + 1 < sides.size(); ++k) {
    std::vector<double> rps_ratios;
    std::vector<double> latency_ratios;
    for (int round = 0; round < rounds; ++round) {
      rps_ratios.push_back(sides[k].many[round].rps / ref.many[round].rps);
      latency_ratios.push_back(sides[k].one[round].mean_us / ref.one[round].mean_us);
    }
    std::printf("%s / nginx: requests/s %.2f, 1-connection mean latency %.2fx\n",
                sides[k].name.c_str(), Median(rps_ratios), Median(latency_ratios));
  }
  return ok ? 0 : 1;
}
