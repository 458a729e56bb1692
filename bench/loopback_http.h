// What the benchmarks of HTTP servers share: free loopback ports, nginx serving one fixed answer
// as the reference (over HTTP/1.1, or over HTTP/2 on TLS), and the one-connection latency client.
//
// nginx runs from a configuration in a temporary directory, on its own loopback port, and is
// stopped at the end or when the benchmark is interrupted (SIGINT, SIGTERM). Needs nginx
// (scripts/install-deps.sh installs it).
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

inline sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

inline int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A connected socket to the loopback port, or -1.
inline int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = Loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

inline bool WaitForPort(int port) {
  for (int i = 0; i < 100; ++i) {
    int fd = Connect(port);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// `text` as a single-quoted nginx configuration string, or "" when nginx could not take it as it
// is (a "$" would start a variable).
inline std::string NginxQuoted(std::string_view text) {
  if (text.find('$') != std::string_view::npos) return "";
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// A certificate and its key (PEM files) for nginx to serve HTTP/2 over TLS with.
struct NginxTls {
  std::string certificate_file;
  std::string key_file;
};

// nginx answering every request (any method; a request body is read and dropped) with 200 and
// `answer` under `content_type`, from `workers` worker processes: over plain HTTP/1.1, or with
// `tls` over TLS, where a client that offers "h2" gets HTTP/2 (key exchange on P-256, as our
// TLS listeners do).
class Nginx {
 public:
  Nginx(std::string_view answer, std::string_view content_type, int workers,
        std::optional<NginxTls> tls = std::nullopt)
      : tls_(std::move(tls)) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const std::string quoted = NginxQuoted(answer);
    if (quoted.empty()) return;
    dir_ = (std::filesystem::temp_directory_path() / "peldor-nginx-XXXXXX").string();
    if (!::mkdtemp(dir_.data())) return;
    port_ = FreePort();
    pid_ = Start(quoted, content_type, workers);
    up_ = WaitForPort(port_);
    // The clean-up runs on a thread of its own rather than in a signal handler.
    watcher_ = std::jthread([this, set](const std::stop_token& stop) {
      int sig = 0;
      sigwait(&set, &sig);
      if (stop.stop_requested()) return;
      std::fprintf(stderr, "interrupted, stopping nginx\n");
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
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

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
  pid_t Start(const std::string& quoted, std::string_view content_type, int workers) {
    std::ofstream conf(dir_ + "/nginx.conf");
    conf << "worker_processes " << workers << ";\n"
         << "pid " << dir_ << "/nginx.pid;\n"
         << "error_log " << dir_ << "/error.log;\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n"
         << "  access_log off;\n"
         << "  client_body_temp_path " << dir_ << "/body;\n"
         << "  proxy_temp_path " << dir_ << "/proxy;\n"
         << "  fastcgi_temp_path " << dir_ << "/fastcgi;\n"
         << "  uwsgi_temp_path " << dir_ << "/uwsgi;\n"
         << "  scgi_temp_path " << dir_ << "/scgi;\n"
         << "  keepalive_requests 1000000;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << port_ << (tls_ ? " ssl http2" : "") << ";\n"
         << (tls_ ? "    ssl_certificate " + tls_->certificate_file + ";\n" +
                        "    ssl_certificate_key " + tls_->key_file + ";\n" +
                        "    ssl_ecdh_curve prime256v1;\n"
                  : "")
         << "    location / { default_type " << content_type << "; return 200 " << quoted << "; }\n"
         << "  }\n"
         << "}\n";
    conf.close();
    pid_t pid = ::fork();
    if (pid == 0) {
      std::string conf_path = dir_ + "/nginx.conf";
      ::execlp("nginx", "nginx", "-p", dir_.c_str(), "-c", conf_path.c_str(), "-g", "daemon off;",
               static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    return pid;
  }

  std::optional<NginxTls> tls_;
  std::string dir_;
  int port_ = 0;
  std::atomic<pid_t> pid_ = 0;
  bool up_ = false;
  std::jthread watcher_;  // last, so it is joined first
};

// Negative figures mean the run failed (no connection, an answer other than 200, a malformed
// answer).
struct LatencyFigures {
  double mean_us = -1;  // elapsed time over answers read
  double p99_us = -1;   // from each request's own timing
  long requests = 0;
};

namespace detail {

// Reads one answer from `fd` into `buf` (which may hold bytes of it already) and removes it,
// keeping its body in `body` when given; false on a closed connection, a status other than 200 or
// an answer without Content-Length.
inline bool ReadAnswer(int fd, std::string& buf, std::string* body = nullptr) {
  char chunk[16384];
  std::size_t head_end;
  while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  if (!buf.starts_with("HTTP/1.1 200 ")) return false;
  std::size_t length = 0;
  bool has_length = false;
  for (std::size_t at = buf.find("\r\n"); at < head_end; at = buf.find("\r\n", at + 2)) {
    constexpr std::string_view kName = "content-length:";
    std::string_view line(buf.data() + at + 2, std::min(kName.size(), head_end - at - 2));
    if (std::equal(line.begin(), line.end(), kName.begin(), kName.end(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      length = std::strtoul(buf.c_str() + at + 2 + kName.size(), nullptr, 10);
      has_length = true;
    }
  }
  if (!has_length) return false;
  const std::size_t total = head_end + 4 + length;
  while (buf.size() < total) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  if (body != nullptr) body->assign(buf, head_end + 4, length);
  buf.erase(0, total);
  return true;
}

inline bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace detail

// The body of the answer to `request` (a whole HTTP/1.1 request), or "" when it failed.
inline std::string Fetch(int port, const std::string& request) {
  int fd = Connect(port);
  if (fd < 0) return "";
  std::string buf, body;
  if (!detail::SendAll(fd, request) || !detail::ReadAnswer(fd, buf, &body)) body.clear();
  ::close(fd);
  return body;
}

// Sends `request` (a whole HTTP/1.1 request) over one keep-alive connection, each time after the
// answer to the last one has been read in full, for `seconds` after a short warm-up. The mean is
// the true one (elapsed time over answers), not a load generator's estimate.
inline LatencyFigures OneConnection(int port, const std::string& request, double seconds) {
  LatencyFigures f;
  int fd = Connect(port);
  if (fd < 0) return f;
  std::string buf;
  bool ok = true;
  for (int i = 0; i < 200 && ok; ++i)
    ok = detail::SendAll(fd, request) && detail::ReadAnswer(fd, buf);
  std::vector<double> samples;
  samples.reserve(1 << 18);
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  auto now = start;
  while (ok && now < end) {
    const auto sent = now;
    ok = detail::SendAll(fd, request) && detail::ReadAnswer(fd, buf);
    now = clock::now();
    if (ok) samples.push_back(std::chrono::duration<double, std::micro>(now - sent).count());
  }
  ::close(fd);
  if (!ok || samples.empty()) return f;
  f.requests = static_cast<long>(samples.size());
  f.mean_us = std::chrono::duration<double, std::micro>(now - start).count() /
              static_cast<double>(samples.size());
  std::sort(samples.begin(), samples.end());
  f.p99_us = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  return f;
}

// Threads for a load generator: as many as the machine allows while leaving the servers (two
// threads or worker processes each) room; at least 4.
inline int ClientThreads(int connections) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, std::min(connections, std::max(4, cores / 2)));
}

}  // namespace bench
