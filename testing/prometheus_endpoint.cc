/*
 * Answers HTTP requests with a canned reply that the test can swap or hold back while the server
 * runs. The handler records the request, waits out a hold, copies the current answer and then
 * writes it; mu_ guards the record, the hold flag and the answer between the handler and the
 * test's calls.
 */
#include "testing/prometheus_endpoint.h"

#include <chrono>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/http/server/server.h"

namespace peldor::testing {

PrometheusEndpoint::PrometheusEndpoint(PrometheusEndpointOptions options)
    : tls_(!options.cert_path.empty()) {
  base::http::ServerConfig config;
  config.io_threads = 1;
  config.handler = [this](const base::Context& ctx, const base::http::Request& request,
                          base::http::ResponseWriter& writer) {
    Answer answer;
    {
      std::unique_lock lock(mu_);
      // Recorded before the wait, so a test can see through Requests() that a held request has
      // arrived.
      requests_.push_back({request.method, request.target, request.header});
      // The wait ends early when the client goes away, so a held answer never outlives it.
      while (holding_ && !ctx.Err()) released_.wait_for(lock, std::chrono::milliseconds(20));
      // Copied only after the hold, so a SetAnswer made during it decides the held reply; the copy
      // also lets the writing below go on without the mutex.
      answer = answer_;
    }
    writer.header().Set("Content-Type", "text/plain; version=0.0.4");
    writer.WriteHeader(answer.status, answer.reason);
    if (!answer.cut_short) {
      std::ignore = writer.Write(answer.body);  // a client gone is none of the stand-in's concern
      return;
    }
    // Integer division rounds down: a body of 7 bytes sends 3.
    std::ignore = writer.Write(std::string_view(answer.body).substr(0, answer.body.size() / 2));
    std::ignore = writer.Flush();
    writer.Abort();
  };
  server_ = base::http::NewServer(std::move(config));
  base::http::ListenerConfig listener;
  listener.host = "127.0.0.1";
  if (tls_) listener.tls = base::http::TlsSettings{options.cert_path, options.key_path, ""};
  auto [bound, err] = server_->Listen(listener);
  if (err) throw std::runtime_error("metrics endpoint stand-in: " + err.Text());
  port_ = bound.port;
}

PrometheusEndpoint::~PrometheusEndpoint() {
  // Handlers still held would keep looping and use up the shutdown's five seconds. Shutdown is
  // called here because server_ is declared first and so destroyed last, after the mutex and
  // answer its handler uses.
  Release();
  std::ignore = server_->Shutdown(std::chrono::seconds(5));  // a test that ends stops it anyway
}

std::string PrometheusEndpoint::Address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string PrometheusEndpoint::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://" + Address() + path;
}

void PrometheusEndpoint::SetAnswer(Answer answer) {
  std::lock_guard lock(mu_);
  answer_ = std::move(answer);
}

std::vector<PrometheusEndpoint::Request> PrometheusEndpoint::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void PrometheusEndpoint::Hold() {
  std::lock_guard lock(mu_);
  holding_ = true;
}

void PrometheusEndpoint::Release() {
  {
    std::lock_guard lock(mu_);
    holding_ = false;
  }
  // Wakes held handlers at once instead of at their next 20 ms check.
  released_.notify_all();
}

}  // namespace peldor::testing
