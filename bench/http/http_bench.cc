// Requests per second of the server engine for a small JSON answer, driven by wrk over
// loopback, beside nginx serving the same bytes in the same run.
//
//   http_bench [seconds per run, default 5] [connections, default 64]
//
// Needs wrk and nginx (scripts/install-deps.sh installs both). nginx runs from a configuration
// in a temporary directory, on its own loopback port, and is stopped at the end.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

// Runs wrk against the port; its "Requests/sec" figure, or a negative value on failure.
double Wrk(int port, int seconds, int connections) {
  std::string cmd = "wrk -t2 -c" + std::to_string(connections) + " -d" + std::to_string(seconds) +
                    "s http://127.0.0.1:" + std::to_string(port) + "/ 2>&1";
  FILE* out = ::popen(cmd.c_str(), "r");
  if (!out) return -1;
  char line[512];
  double rps = -1;
  while (std::fgets(line, sizeof line, out)) {
    std::string text(line);
    if (text.starts_with("Requests/sec:")) rps = std::atof(text.substr(13).c_str());
    if (text.find("Non-2xx") != std::string::npos) std::fputs(line, stderr);
  }
  ::pclose(out);
  return rps;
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
       << "  keepalive_requests 100000;\n"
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

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  int connections = argc > 2 ? std::atoi(argv[2]) : 64;
  if (std::system("command -v wrk >/dev/null && command -v nginx >/dev/null") != 0) {
    std::fprintf(stderr, "http_bench: wrk and nginx are needed (scripts/install-deps.sh)\n");
    return 1;
  }

  ServerConfig config;
  config.io_threads = kWorkers;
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
    return 1;
  }

  std::string dir = (std::filesystem::temp_directory_path() / "peldor-nginx-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 1;
  int nginx_port = FreePort();
  pid_t nginx = StartNginx(dir, nginx_port);
  bool nginx_up = WaitForPort(nginx_port);

  double ours = Wrk(bound.port, seconds, connections);
  double theirs = nginx_up ? Wrk(nginx_port, seconds, connections) : -1;

  ::kill(nginx, SIGQUIT);
  ::waitpid(nginx, nullptr, 0);
  std::filesystem::remove_all(dir);
  server->Shutdown(std::chrono::seconds(1));

  std::printf("small JSON answer, %d connections, %d s each, loopback\n", connections, seconds);
  std::printf("  peldor server engine: %10.0f requests/s\n", ours);
  std::printf("  nginx (reference):    %10.0f requests/s\n", theirs);
  if (ours > 0 && theirs > 0) std::printf("  ratio: %.2f\n", ours / theirs);
  return ours > 0 && theirs > 0 ? 0 : 1;
}
