/*
 * Runs an HTTPS server whose handler records a request, picks its answer on arrival, then writes
 * it or holds the request open. Handler and test meet under one mutex, and one condition variable
 * signals both new arrivals and the stop. An answer must therefore be scripted before the request
 * it is meant for.
 */
#include "testing/durv_discovery_service.h"

#include <chrono>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "base/http/server/server.h"

namespace peldor::testing {

DurvDiscoveryService::DurvDiscoveryService(const std::string& cert_path,
                                           const std::string& key_path) {
  base::http::ServerConfig config;
  config.io_threads = 1;
  config.handler = [this](const base::Context& ctx, const base::http::Request& request,
                          base::http::ResponseWriter& writer) {
    Answer answer;
    {
      // Recording and picking share one lock, so answers are used in the order of requests_.
      // wait_for gives the lock up while it sleeps, which lets other requests, Script and the
      // destructor in during a hang.
      std::unique_lock lock(mu_);
      requests_.push_back({request.method, request.target, request.header});
      answer = next();
      arrived_.notify_all();
      // Wakes now and then to see whether the client has gone, or the stand-in is stopping.
      while (answer.hang && !ctx.Err() && !stopping_) {
        arrived_.wait_for(lock, std::chrono::milliseconds(20));
      }
    }
    if (answer.hang) return;
    writer.header().Set("Content-Type", "application/json");
    writer.WriteHeader(answer.status);
    std::ignore = writer.Write(answer.body);  // a client gone is none of the stand-in's concern
  };
  server_ = base::http::NewServer(std::move(config));
  base::http::ListenerConfig listener;
  listener.host = "127.0.0.1";
  listener.tls = base::http::TlsSettings{cert_path, key_path, ""};
  auto [bound, err] = server_->Listen(listener);
  if (err) throw std::runtime_error("discovery service stand-in: " + err.Text());
  port_ = bound.port;
}

DurvDiscoveryService::~DurvDiscoveryService() {
  {
    // Must precede Shutdown, so that hanging handlers return instead of holding it up.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  arrived_.notify_all();
  std::ignore = server_->Shutdown(std::chrono::seconds(5));  // a test that ends stops it anyway
}

void DurvDiscoveryService::Script(std::vector<Answer> answers) {
  std::lock_guard lock(mu_);
  for (Answer& a : answers) script_.push_back(std::move(a));
}

std::vector<DurvDiscoveryService::Request> DurvDiscoveryService::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

// Counts from construction, hanging requests included; to wait for one more, pass
// Requests().size() + 1.
bool DurvDiscoveryService::WaitForRequests(std::size_t n) const {
  std::unique_lock lock(mu_);
  return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return requests_.size() >= n; });
}

// The caller holds mu_. With 500 and then 200 scripted, three requests get 500, 200, 200.
DurvDiscoveryService::Answer DurvDiscoveryService::next() {
  if (!script_.empty()) {
    last_ = std::move(script_.front());
    script_.pop_front();
  }
  return last_;
}

}  // namespace peldor::testing
