#include "base/http/client/pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/http/client/client_tls.h"

namespace peldor::base::http::transfer {
namespace {

ClientRequest RequestTo(std::string url) {
  ClientRequest req;
  req.url = std::move(url);
  return req;
}

// Reading the authorities is the dearest step of setting up a request: transfers of one client
// and one settings snapshot share the store read for the first.
TEST(PoolTest, TransfersOfOneSnapshotShareOneTrustStore) {
  const struct {
    const char* why;
    std::shared_ptr<ClientTls> tls;
  } cases[] = {
      {"no TLS settings", nullptr},
      {"the system's authorities", std::make_shared<ClientTls>(ClientTlsConfig{})},
  };
  for (const auto& c : cases) {
    ClientConfig config;
    config.proxy_from_environment = false;
    config.tls = c.tls;
    Pool pool(config);
    auto [first, firstErr] = pool.Prepare(Context::Background(), RequestTo("http://127.0.0.1:1/"));
    auto [second, secondErr] =
        pool.Prepare(Context::Background(), RequestTo("https://127.0.0.1:1/"));
    ASSERT_FALSE(firstErr) << c.why;
    ASSERT_FALSE(secondErr) << c.why;
    EXPECT_NE(first->trust, nullptr) << c.why;
    EXPECT_EQ(first->trust, second->trust) << c.why;
  }
}

}  // namespace
}  // namespace peldor::base::http::transfer
