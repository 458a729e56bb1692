// Test support: the REST API object configured over a test authentication table and served by
// the HTTP engine on 127.0.0.1, with calls through the HTTP client and raw exchanges for targets
// a client would rewrite before sending.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "auth/rest/api_errors.h"
#include "auth/rest/handler_instances.h"
#include "base/crypto/base64.h"
#include "base/http/client/client.h"
#include "base/http/server/server.h"
#include "rest/restapi/configure_api.h"
#include "rest/restapi/embedded_spec.h"
#include "testing/send_all.h"

namespace peldor::rest::restapi {

struct Answer {
  int status = 0;
  base::http::Header header;
  std::string body;
};

// The test table: Basic accepts alice/secret, SAML the token "t1", sessions the id "s1"; the
// authorizer records each target and refuses with `refusal` when set; login answers a session
// "new-session" and logout records the id it was asked to end.
class RestAPIFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = auth::rest::Handlers();
    auth::rest::HandlerInstances& table = auth::rest::Handlers();
    table.BasicAuth = [](std::string_view user, std::string_view password) {
      if (user == "alice" && password == "secret") {
        return base::Result<auth::rest::PrincipalPtr>{auth::NewPrincipal("alice", {}), {}};
      }
      return base::Result<auth::rest::PrincipalPtr>{nullptr,
                                                    auth::rest::Unauthenticated("BasicAuth")};
    };
    table.SAMLTokenAuth = [](std::string_view token) {
      if (token == "t1") {
        return base::Result<auth::rest::PrincipalPtr>{auth::NewPrincipal("sam", {"g"}), {}};
      }
      return base::Result<auth::rest::PrincipalPtr>{nullptr, auth::rest::Unauthenticated("SAML")};
    };
    table.SessionAuth = [](std::string_view id) {
      if (id == "s1") {
        return base::Result<auth::rest::PrincipalPtr>{auth::NewPrincipal("sid", {}), {}};
      }
      return base::Result<auth::rest::PrincipalPtr>{nullptr,
                                                    auth::rest::Unauthenticated("Session")};
    };
    table.Authorizer = [this](const auth::rest::Request& request, const auth::rest::PrincipalPtr&) {
      std::lock_guard lock(mu_);
      targets_.emplace_back(request.Target);
      return refusal_;
    };
    table.LoginHandler = [](const auth::rest::PostLoginParams&, const auth::rest::PrincipalPtr&) {
      return auth::rest::Responder{200, auth::rest::SessionIDBody{"new-session"}};
    };
    table.LogoutHandler = [this](const auth::rest::PostLogoutParams& params,
                                 const auth::rest::PrincipalPtr&) {
      std::lock_guard lock(mu_);
      ended_.push_back(params.Body.SessionID);
      return auth::rest::Responder{204, std::nullopt};
    };
  }

  void TearDown() override {
    server_.reset();
    auth::rest::Handlers() = saved_;
  }

  // Creates the API object, lets `install` set handler fields, configures (or, without
  // `configure`, leaves at its defaults) and serves it.
  void Serve(const std::function<void(operations::PeldorAPI&)>& install = {},
             bool configure = true) {
    auto [document, err] = EmbeddedDocument();
    ASSERT_FALSE(err) << err.Text();
    api_ = operations::NewPeldorAPI(document);
    if (install) install(*api_);
    auto [handler, configureErr] = configure ? configureAPI(*api_) : api_->Serve();
    ASSERT_FALSE(configureErr) << configureErr.Text();
    base::http::ServerConfig config;
    config.handler = std::move(handler);
    // As the REST server serves it: a body that cannot be read is the API's to answer.
    config.handler_answers_unreadable_body = true;
    server_ = base::http::NewServer(std::move(config));
    base::http::ListenerConfig where;
    where.host = "127.0.0.1";
    auto [bound, listenErr] = server_->Listen(where);
    ASSERT_FALSE(listenErr) << listenErr.Text();
    port_ = bound.port;
  }

  Answer Call(std::string method, std::string target, base::http::Header header = {},
              std::string body = "") {
    base::http::ClientRequest request;
    request.method = std::move(method);
    request.url = "http://127.0.0.1:" + std::to_string(port_) + target;
    request.header = std::move(header);
    request.body = std::move(body);
    auto [response, err] = client_->Do(base::Context::Background(), std::move(request));
    EXPECT_FALSE(err) << err.Text();
    return {response.status, response.header, response.body};
  }

  // One request sent as written, `target` included; the status and the body of the answer.
  Answer Raw(std::string_view method, std::string_view target, std::string_view headers,
             std::string_view body = "") {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Answer answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ADD_FAILURE() << "cannot connect";
      close(fd);
      return answer;
    }
    std::string request = std::string(method) + " " + std::string(target) +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                          std::string(headers) + "Content-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + std::string(body);
    EXPECT_TRUE(::peldor::testing::SendAll(fd, request));
    std::string reply;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, size_t(n));
    close(fd);
    const size_t space = reply.find(' ');
    if (space != std::string::npos) answer.status = std::stoi(reply.substr(space + 1, 3));
    const size_t end = reply.find("\r\n\r\n");
    if (end != std::string::npos) answer.body = reply.substr(end + 4);
    return answer;
  }

  static base::http::Header Basic(std::string_view user, std::string_view password) {
    base::http::Header h;
    h.Set("Authorization",
          "Basic " + base::crypto::Base64Encode(base::crypto::StdEncoding,
                                                std::string(user) + ":" + std::string(password)));
    return h;
  }
  static base::http::Header With(std::string_view name, std::string_view value) {
    base::http::Header h;
    h.Set(name, value);
    return h;
  }

  std::vector<std::string> Targets() {
    std::lock_guard lock(mu_);
    return targets_;
  }

  std::mutex mu_;
  std::vector<std::string> targets_;
  std::vector<std::string> ended_;
  base::Error refusal_;
  auth::rest::HandlerInstances saved_;
  std::shared_ptr<operations::PeldorAPI> api_;
  std::unique_ptr<base::http::Server> server_;
  std::unique_ptr<base::http::Client> client_ = base::http::NewClient({});
  int port_ = 0;
};

}  // namespace peldor::rest::restapi
