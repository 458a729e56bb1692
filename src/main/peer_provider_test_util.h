// For the tests of the peer provider with start-up's data-stream client: an appliance helper
// that hands out the test CA and a SAML token fixture, the peer as a fake dwix server over HTTPS
// with a leaf of that CA, the peer's replies, and reading a handler to its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http/server/server.h"
#include "base/json/value.h"
#include "base/json/write.h"
#include "dwixlib/client/client_test_util.h"
#include "dwixruntime/data/scalar_values.h"
#include "main/peer_data_stream.h"
#include "slthelper/records.h"
#include "statsprovider/factory/peldor_factory.h"
#include "testing/dwix/fake_dwix_server.h"
#include "testing/json_member.h"
#include "testing/qbx_provider_fakes.h"
#include "testing/tls_ca.h"

namespace peldor::peertest {

using testing::dwix::FakeDwixServer;

inline constexpr const char* kSamlAssertion =
    R"(<saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" ID="_peer7">)"
    R"(<saml2:Issuer>appliance</saml2:Issuer></saml2:Assertion>)";
inline constexpr const char* kSamlScheme = "com.tuvora.dwix.std.security.saml_bearer_token";

// An agent's appliance helper that trusts `roots` and hands out the SAML token fixture.
inline std::shared_ptr<testing::ScriptedApplianceHelper> Helper(std::vector<std::string> roots) {
  return std::make_shared<testing::ScriptedApplianceHelper>(std::move(roots), kSamlAssertion);
}

inline std::shared_ptr<const slthelper::PeldorSLTSA> PeerRecord(std::string name,
                                                                std::string port) {
  slthelper::PeldorSLTSA peer;
  peer.IdValue = "u-1";
  peer.DNSName = std::move(name);
  peer.Port = std::move(port);
  return std::make_shared<const slthelper::PeldorSLTSA>(std::move(peer));
}

inline std::string PortOf(const FakeDwixServer& server) {
  const std::string& url = server.Url();
  const size_t colon = url.rfind(':');
  return url.substr(colon + 1, url.rfind('/') - colon - 1);
}

// The peer over HTTPS with a leaf of its own CA, on 127.0.0.1.
struct Peer {
  testing::TestCa ca;
  testing::IssuedCert leaf = ca.Issue();
  FakeDwixServer server{base::http::TlsSettings{leaf.cert_path, leaf.key_path, ""}};

  std::shared_ptr<const slthelper::PeldorSLTSA> Record() const {
    return PeerRecord("127.0.0.1", PortOf(server));
  }
};

inline std::shared_ptr<statsprovider::ProxyFactory> PeerFactory(
    std::shared_ptr<slthelper::SLTSAHelper> helper) {
  auto [factory, err] = statsprovider::factory::NewPeldorFactory(
      base::Context::Background(), std::move(helper), NewPeerDataStreamClient);
  EXPECT_FALSE(err) << err.Text();
  return factory;
}

// One frame of the peer's stream: a result of the provider {"HOST", `host`, "moid"} whose data is
// the JSON text `data`.
inline std::string ResultFrame(std::string host, std::string data = R"({"v":1})") {
  peldor_dwix_client_bindings::DataStreamResult r;
  r.Provider.Provider.Type_ = "HOST";
  r.Provider.Provider.IdValue = std::move(host);
  r.Provider.Provider.Scheme = "moid";
  r.Data = dwixruntime::data::NewStringValue(std::move(data));
  return FakeDwixServer::Frame(dwixlib::client::OutputReply(r));
}

// A stream of results for `hosts`, then the end.
inline FakeDwixServer::Reply ResultStream(const std::vector<std::string>& hosts) {
  std::vector<std::string> frames;
  for (const std::string& host : hosts) frames.push_back(ResultFrame(host));
  frames.push_back(FakeDwixServer::TerminalFrame("1"));
  return FakeDwixServer::Stream(std::move(frames));
}

using Drained = dwixlib::client::Drained<peldor_dwix_client_bindings::DataStreamResult>;

// Reads a handler's queues until both are closed; a handler without the peer queues fails.
inline Drained Drain(const statsprovider::StreamHandler& handler) {
  auto results = handler.DataChan.Get<PeerResultQueue>();
  auto errors = handler.ErrChan.Get<PeerErrorQueue>();
  EXPECT_NE(errors, nullptr);
  if (errors == nullptr) return {};
  return dwixlib::client::DrainQueues(results.get(), *errors);
}

inline std::vector<std::string> HostsOf(const Drained& drained) {
  std::vector<std::string> hosts;
  for (const auto& r : drained.results) hosts.push_back(r.Provider.Provider.IdValue);
  return hosts;
}

// The security context a request carries, as JSON.
inline std::string SecurityCtxOf(const FakeDwixServer::Request& r) {
  return testing::JsonMember(r.body, {"params", "ctx", "securityCtx"});
}

// The whole security context of a SAML bearer token.
inline std::string SamlContext(const std::string& token) {
  return std::string(R"({"samlToken":)") + base::json::Write(base::json::Value::String(token)) +
         R"(,"schemeId":")" + kSamlScheme + R"("})";
}

// The "create" input a request carries, as JSON.
inline std::string InputOf(const FakeDwixServer::Request& r) {
  return testing::JsonMember(r.body, {"params", "input"});
}

// One member of the create spec a request carries.
inline std::string SpecMember(const FakeDwixServer::Request& r, std::string_view member) {
  return testing::JsonMember(
      r.body, {"params", "input", "STRUCTURE", "operation-input", "spec", "STRUCTURE",
               "com.tuvora.peldor.data_stream.create_spec", member});
}

inline statsprovider::StreamSpec GatewaySpec(std::optional<std::int64_t> buffer = 500) {
  statsprovider::StreamSpec spec;
  spec.ClientId = "peldor_gateway_gw7";
  spec.Buffer = buffer;
  return spec;
}

}  // namespace peldor::peertest
