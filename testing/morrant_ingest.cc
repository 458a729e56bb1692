/*
 * Records HTTP requests sent to a loopback server so that tests can look at them. The handler
 * stores each report and wakes WaitForReports before it answers, so a test may see a report whose
 * sender has no response yet. mu_ guards the reports and the switches that tests change while the
 * server runs.
 */
#include "testing/morrant_ingest.h"

#include <chrono>
#include <stdexcept>
#include <tuple>

#include "base/crypto/gzip.h"
#include "base/http/server/server.h"

namespace peldor::testing {

MorrantIngest::MorrantIngest() {
  base::http::ServerConfig config;
  config.io_threads = 1;
  config.handler = [this](const base::Context& ctx, const base::http::Request& request,
                          base::http::ResponseWriter& writer) {
    Report report{request.method, request.path, request.query, request.header, request.body};
    if (request.header.Get("Content-Encoding") == "gzip") {
      auto [plain, err] = base::crypto::Gunzip(request.body, 64u << 20);
      // A body that does not unpack is still reported, with the error text in place of its
      // content.
      report.body = err ? "gunzip failed: " + err.Text() : std::move(plain);
    }
    std::unique_lock lock(mu_);
    // Read under the same lock that stores the report, so a SetStatus call made after a test has
    // seen the report no longer changes that request's answer.
    const int status = status_;
    const bool silent = silent_;
    reports_.push_back(std::move(report));
    changed_.notify_all();
    if (!silent) {
      // The response is written without mu_, so a slow client does not block the tests' calls.
      lock.unlock();
      writer.WriteHeader(status);
      return;
    }
    // The client's going away ends the request's context, which does not wake this wait: look
    // again every little while.
    while (!stopping_ && !ctx.IsDone()) changed_.wait_for(lock, std::chrono::milliseconds(20));
  };
  server_ = base::http::NewServer(std::move(config));
  base::http::ListenerConfig listener;
  listener.host = "127.0.0.1";
  auto [bound, err] = server_->Listen(listener);
  if (err) throw std::runtime_error("morrant ingestion stand-in: " + err.Text());
  port_ = bound.port;
}

MorrantIngest::~MorrantIngest() {
  {
    std::lock_guard lock(mu_);
    // Set before Shutdown, so that silent handlers leave their wait loop instead of holding the
    // server up.
    stopping_ = true;
    changed_.notify_all();
  }
  std::ignore = server_->Shutdown(std::chrono::seconds(5));  // a test that ends stops it anyway
}

std::string MorrantIngest::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void MorrantIngest::SetStatus(int status) {
  std::lock_guard lock(mu_);
  status_ = status;
}

void MorrantIngest::SetSilent() {
  std::lock_guard lock(mu_);
  silent_ = true;
}

std::vector<MorrantIngest::Report> MorrantIngest::Reports() const {
  std::lock_guard lock(mu_);
  return reports_;
}

bool MorrantIngest::WaitForReports(std::size_t n) const {
  std::unique_lock lock(mu_);
  // Counts all reports since construction, not just new ones: after two reports, waiting for one
  // more means passing 3.
  return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return reports_.size() >= n; });
}

}  // namespace peldor::testing
