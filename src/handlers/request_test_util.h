// For the handlers' tests: requests as the HTTP engine hands them over, and a writer that keeps
// the answer.
#pragma once

#include <string>
#include <string_view>

#include "base/http/server/server.h"

namespace peldor::handlers::testutil {

inline base::http::Request RequestFor(std::string target, std::string method = "GET") {
  base::http::Request request;
  request.method = std::move(method);
  request.target = std::move(target);
  const size_t question = request.target.find('?');
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) request.query = request.target.substr(question + 1);
  return request;
}

// Keeps what a handler answers.
class RecordingWriter final : public base::http::ResponseWriter {
 public:
  base::http::Header& header() override { return header_; }
  void WriteHeader(int status) override {
    if (status_ == 0) status_ = status;
  }
  void WriteHeader(int status, std::string_view) override { WriteHeader(status); }
  base::Error Write(std::string_view data) override {
    body_.append(data);
    return {};
  }
  base::Error Flush() override { return {}; }
  void Abort() override {}

  base::http::Header header_;
  int status_ = 0;
  std::string body_;
};

}  // namespace peldor::handlers::testutil
