// For tests: a stand-in of the Morrant ingestion service on 127.0.0.1 (plain HTTP, a port the
// system picks). It keeps every request with its body gunzipped when it is marked gzip, and
// answers each with the status set by SetStatus (202 at first), or, after SetSilent, keeps it
// unanswered until its client goes away.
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

class MorrantIngest {
 public:
  struct Report {
    std::string method;
    std::string path;
    std::string query;
    base::http::Header header;
    std::string body;  // gunzipped
  };

  MorrantIngest();
  ~MorrantIngest();
  MorrantIngest(const MorrantIngest&) = delete;
  MorrantIngest& operator=(const MorrantIngest&) = delete;

  // "http://127.0.0.1:<port>".
  std::string Url() const;
  void SetStatus(int status);
  // Later requests are kept but never answered: each holds its connection until the client gives
  // up on it or the stand-in stops.
  void SetSilent();
  std::vector<Report> Reports() const;
  // Waits up to 30 s until `n` reports have arrived; false when they did not.
  bool WaitForReports(std::size_t n) const;

 private:
  std::unique_ptr<base::http::Server> server_;
  int port_ = 0;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  int status_ = 202;
  bool silent_ = false;
  bool stopping_ = false;
  std::vector<Report> reports_;
};

}  // namespace peldor::testing
