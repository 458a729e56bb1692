// For tests that read a server's answers over loopback with the service's own HTTP client.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/http/client/client.h"
#include "base/sync/context.h"

namespace peldor::testing {

// The answer to a GET of `url` with `header`; a request that fails fails the test.
inline base::http::ClientResponse HttpGet(const std::string& url, base::http::Header header = {}) {
  base::http::ClientRequest request;
  request.url = url;
  request.header = std::move(header);
  auto [response, err] = base::http::NewClient({})->Do(base::Context::Background(), request);
  EXPECT_FALSE(err) << err.Text();
  return response;
}

}  // namespace peldor::testing
