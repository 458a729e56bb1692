/*
 * Runs a Router behind a real server on the loopback address and drives it with the HTTP client,
 * so matching, percent-decoding and the error answers are checked as a client sees them. Each
 * route's handler writes its own name and the variables it was given, and the response body thus
 * shows both which route was chosen and what it captured.
 */
#include "base/http/router/router.h"

#include <gtest/gtest.h>

#include <tuple>

#include "base/http/client/client.h"

namespace peldor::base::http {
namespace {

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() {
    auto named = [](std::string name) {
      return [name](const Context& ctx, const Request&, ResponseWriter& w) {
        std::string text = name;
        // The map iterates in key order, not template order: /stats/vm/7/data gives "data id=7
        // kind=vm" although kind comes first in the path.
        for (const auto& [key, value] : RouteVariables(ctx)) text += " " + key + "=" + value;
        std::ignore = w.Write(text);
      };
    };
    router_.Handle("GET", "/stats/counter-sets/{counterSet}", named("get-set"));
    router_.Handle("DELETE", "/stats/counter-sets/{counterSet}", named("delete-set"));
    router_.Handle("GET", "/stats/acq-specs", named("list-specs"));
    router_.Handle("GET", "/stats/{kind}/{id}/data", named("data"));
    ServerConfig config;
    config.handler = router_.AsHandler();
    server_ = NewServer(std::move(config));
    ListenerConfig listener;
    listener.host = "127.0.0.1";
    auto [bound, err] = server_->Listen(listener);
    EXPECT_FALSE(err) << err.Text();
    base_ = "http://" + bound.address;
    ClientConfig clientConfig;
    clientConfig.proxy_from_environment = false;
    client_ = NewClient(clientConfig);
  }

  ClientResponse Send(std::string method, std::string target) {
    ClientRequest request;
    request.method = std::move(method);
    request.url = base_ + target;
    auto [response, err] = client_->Do(Context::Background(), request);
    EXPECT_FALSE(err) << err.Text();
    return response;
  }

  // Declared before server_ and so destroyed after it: the server's handler refers to this router,
  // which must outlive it.
  Router router_;
  std::unique_ptr<Server> server_;
  std::string base_;
  std::unique_ptr<Client> client_;
};

TEST_F(RouterTest, ChoosesByMethodAndTemplate) {
  struct Case {
    std::string method;
    std::string target;
    int status;
    std::string body;
  };
  // An encoded slash stays inside its segment: a%2Fb%20c is one variable, "a/b c", and the query
  // takes no part in matching. An empty variable or a bad escape (%zz) gives 404, as does
  // cpu/more, which has as many segments as the data route but another last one.
  const Case cases[] = {
      {"GET", "/stats/counter-sets/cpu", 200, "get-set counterSet=cpu"},
      {"DELETE", "/stats/counter-sets/cpu", 200, "delete-set counterSet=cpu"},
      {"GET", "/stats/counter-sets/a%2Fb%20c?x=1", 200, "get-set counterSet=a/b c"},
      {"GET", "/stats/acq-specs", 200, "list-specs"},
      {"GET", "/stats/vm/7/data", 200, "data id=7 kind=vm"},
      {"POST", "/stats/counter-sets/cpu", 405, "405 method not allowed\n"},
      {"GET", "/stats/counter-sets/", 404, "404 page not found\n"},
      {"GET", "/stats/counter-sets/cpu/more", 404, "404 page not found\n"},
      {"GET", "/stats/counter-sets/%zz", 404, "404 page not found\n"},
      {"GET", "/other", 404, "404 page not found\n"},
  };
  for (const Case& c : cases) {
    ClientResponse r = Send(c.method, c.target);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(r.body, c.body) << c.method << " " << c.target;
  }
}

// The returned reference must be usable even for a context that no router has touched.
TEST(RouteVariablesTest, EmptyOutsideARoute) {
  EXPECT_TRUE(RouteVariables(Context::Background()).empty());
}

}  // namespace
}  // namespace peldor::base::http
