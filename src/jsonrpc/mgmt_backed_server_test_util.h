// Test support for calls through the whole request chain: a server set up with the shipped
// metadata file against the stand-in management server (token exchange, key set, privilege
// checks), whose token exchange answers for "alice", and the test client's calls to it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "base/clock/clock.h"
#include "jsonrpc/server.h"
#include "jsonrpc/server_test_util.h"
#include "testing/mgmt_server.h"
#include "testing/saml_assertion.h"

namespace peldor::jsonrpc {

class MgmtBackedServer {
 public:
  MgmtBackedServer() { mgmt_.Rest().SetAccount("svc", "pw"); }

  // Sets the server up with `services` and `config` (its management server the stand-in) and
  // serves. Every token exchange then answers a token for "alice" that expires in an hour.
  void Serve(std::span<const ServiceRow> services, HandlerConfiguration config) {
    server_->Options.DwixAuthJsonPathUserOption = std::string(kShippedMetadata);
    server_->Services = services;
    server_->SamlOptions.queryDomainFunc = [](const base::Context&) -> base::Result<std::string> {
      return {"saltrim.local", {}};
    };
    config.Sltsa = std::make_shared<const sltservices::SltSa>(
        sltservices::SltSa{"127.0.0.1", mgmt_.Port(), "svc", "pw"});
    EXPECT_FALSE(server_->SetupDWIX(base::Context::Background(), config));
    auto [address, err] = server_->HTTPListener();
    EXPECT_FALSE(err);
    url_ = "http://127.0.0.1:" + std::to_string(address ? address->port : 0) + "/";
    serving_ = std::make_unique<Serving>(*server_);

    const int64_t exp = std::chrono::duration_cast<std::chrono::seconds>(
                            (base::SystemClock().Now() + std::chrono::hours(1)).time_since_epoch())
                            .count();
    mgmt_.Oidc().SetAccessToken(mgmt_.Oidc().Mint(
        "RS256", R"({"sub":"alice","group_names":["g1"],"exp":)" + std::to_string(exp) + "}"));
    bearer_ = dir_.Write("bearer.xml", testing::SamlAssertion({.subject = "alice@saltrim.local"}));
  }

  // The test client's call of `operation` with the plain-JSON `input` and `credentials`
  // ("--session ID", "--bearer FILE" or none).
  CommandOutput Call(const std::string& service, const std::string& operation,
                     const std::string& input = "{}", const std::string& credentials = "") {
    return DwixCall(service + " " + operation + " '" + input + "' --url " + url_ + " " +
                    credentials);
  }

  // A new session's id, opened with alice's bearer token.
  std::string CreateSession() {
    CommandOutput created = Call("com.tuvora.kivra.session", "create", "{}", "--bearer " + bearer_);
    EXPECT_EQ(created.status, 0) << created.out;
    const size_t open = created.out.find('"');
    const size_t close = created.out.find('"', open + 1);
    return open == std::string::npos ? "" : created.out.substr(open + 1, close - open - 1);
  }

 protected:
  testing::TempDir dir_;
  testing::MgmtServer mgmt_;
  std::unique_ptr<Server> server_ = NewTestServer(dir_);
  std::unique_ptr<Serving> serving_;
  std::string url_;
  std::string bearer_;
};

}  // namespace peldor::jsonrpc
