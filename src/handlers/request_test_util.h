// For the handlers' tests: requests as the HTTP engine hands them over.
#pragma once

#include <string>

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

}  // namespace peldor::handlers::testutil
