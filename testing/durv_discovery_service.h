// For tests: a stand-in of the management server's DURV discovery service, over HTTPS with a
// certificate of the test's own, on 127.0.0.1 at a port the system picks. Every request is kept
// (method, target, header) and answered with the next scripted answer; once the script is used
// up the last answer is repeated (a 200 with "[]" when nothing was scripted). An answer may
// hang: it is never sent, and the request ends only when the client goes away.
//
// Safe to use from any thread while it serves; stops on destruction.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/http/header.h"

namespace peldor::base::http {
class Server;
}  // namespace peldor::base::http

namespace peldor::testing {

class DurvDiscoveryService {
 public:
  struct Answer {
    int status = 200;
    std::string body = "[]";
    // Never answered.
    bool hang = false;
  };
  struct Request {
    std::string method;
    std::string target;
    base::http::Header header;
  };

  // `cert_path` and `key_path` are PEM files of the server's certificate and key.
  DurvDiscoveryService(const std::string& cert_path, const std::string& key_path);
  ~DurvDiscoveryService();
  DurvDiscoveryService(const DurvDiscoveryService&) = delete;
  DurvDiscoveryService& operator=(const DurvDiscoveryService&) = delete;

  int Port() const { return port_; }

  // Appends answers to the script.
  void Script(std::vector<Answer> answers);
  std::vector<Request> Requests() const;
  // Blocks until `n` requests have arrived or the generous deadline passed; false then.
  bool WaitForRequests(std::size_t n) const;

 private:
  Answer next();

  std::unique_ptr<base::http::Server> server_;
  int port_ = 0;
  mutable std::mutex mu_;
  mutable std::condition_variable arrived_;
  std::deque<Answer> script_;
  Answer last_;
  std::vector<Request> requests_;
  bool stopping_ = false;
};

}  // namespace peldor::testing
