// For tests and benchmarks: a stand-in of a metrics endpoint that serves Prometheus text over
// HTTP, or HTTPS with a certificate of the test's own, on 127.0.0.1 at a port the system picks.
// Every request is kept (method, target, header) and answered with the current Answer, whatever
// its path: a status with an optional reason phrase of its own, and a body, which may break off
// half-way. Hold keeps new answers back until Release (or until the client goes away).
//
// Safe to use from any thread while it serves; stops on destruction.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/http/header.h"

namespace peldor::base::http {
class Server;
}  // namespace peldor::base::http

namespace peldor::testing {

// A few metrics in the Prometheus text format.
inline constexpr const char* kPrometheusText =
    "# HELP durv_capacity_bytes Capacity of the pool.\n"
    "# TYPE durv_capacity_bytes gauge\n"
    "durv_capacity_bytes{pool=\"p1\"} 1.073741824e+12\n"
    "# HELP durv_reads_total Reads served.\n"
    "# TYPE durv_reads_total counter\n"
    "durv_reads_total{pool=\"p1\"} 4711\n";

struct PrometheusEndpointOptions {
  // PEM files of the server certificate and key; empty serves plain HTTP.
  std::string cert_path;
  std::string key_path;
};

class PrometheusEndpoint {
 public:
  struct Answer {
    int status = 200;
    // Sent in the status line instead of the standard phrase when not empty.
    std::string reason = {};
    std::string body = kPrometheusText;
    // Sends the first half of the body, then drops the connection.
    bool cut_short = false;
  };
  struct Request {
    std::string method;
    std::string target;
    base::http::Header header;
  };

  explicit PrometheusEndpoint(PrometheusEndpointOptions options = {});
  ~PrometheusEndpoint();
  PrometheusEndpoint(const PrometheusEndpoint&) = delete;
  PrometheusEndpoint& operator=(const PrometheusEndpoint&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string Address() const;
  // "http://127.0.0.1:<port><path>", or "https://..." when serving TLS.
  std::string Url(const std::string& path = "/metrics") const;

  void SetAnswer(Answer answer);
  std::vector<Request> Requests() const;
  void Hold();
  void Release();

 private:
  std::unique_ptr<base::http::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  mutable std::mutex mu_;
  std::condition_variable released_;
  bool holding_ = false;
  Answer answer_;
  std::vector<Request> requests_;
};

}  // namespace peldor::testing
