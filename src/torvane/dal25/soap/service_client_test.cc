// The session cookie, clients derived for other endpoints, the tunnel, the URL helpers and
// the saved form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "testing/connect_proxy.h"
#include "testing/soap_endpoint.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/ping_test_util.h"

namespace peldor::torvane::dal25::soap {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Answers like the server after a login: the session cookie with every reply.
void SetsTheSession(testing::SoapEndpoint& endpoint) {
  endpoint.Answer([](const testing::SoapRequest&) {
    return testing::SoapReply{200,
                              {{"Set-Cookie", "tuvora_soap_session=abc; Path=/; HttpOnly"}},
                              testing::ResponseEnvelope("<PingResponse xmlns=\"urn:dal25\"/>")};
  });
}

// Options whose environment is the given map instead of the process's own. A name that is not in
// the map reads as an empty string, and the lambda owns the map, so it may outlive this call.
ClientOptions WithEnvironment(std::map<std::string, std::string> env) {
  ClientOptions options;
  options.Getenv = [env = std::move(env)](const char* name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  return options;
}

// The first call has no cookie to send, and its reply sets one that the second call returns. The
// main client uses the HTTP cookie alone, so the envelope still has no SOAP header.
TEST(ServiceClientTest, MainClientSendsTheSessionAsAnHttpCookie) {
  testing::SoapEndpoint endpoint;
  SetsTheSession(endpoint);
  auto client = NewClient(boost::urls::url(endpoint.Url()), false);
  ASSERT_FALSE(Call(*client));
  ASSERT_FALSE(Call(*client));
  auto requests = endpoint.Requests();
  EXPECT_EQ(requests[0].header.Get("Cookie"), "");
  EXPECT_EQ(requests[1].header.Get("Cookie"), "tuvora_soap_session=abc");
  EXPECT_FALSE(requests[1].has_header);
}

// Derives a client for a second service from a configured, logged-in parent. It checks what the
// child takes over: host, query, thumbprints, user agent, certificate and session.
TEST(ServiceClientTest, ServiceClientsCarryTheSessionInTheSoapHeader) {
  testing::TestCa ca;
  testing::IssuedCert server_cert = ca.Issue();
  testing::LeafOptions client_leaf;
  client_leaf.client = true;
  testing::IssuedCert client_cert = ca.Issue(client_leaf);
  // The endpoint is given the CA that issued the client certificate, so it can report below
  // whether a connection presented one.
  testing::SoapEndpoint endpoint({.tls = &server_cert, .client_ca_file = ca.CertPath()});
  SetsTheSession(endpoint);

  auto parent = NewClient(boost::urls::url(endpoint.Url("/sdk?token=q1")), false);
  ASSERT_FALSE(parent->SetRootCAs(ca.CertPath()));
  parent->SetCertificate({client_cert.cert_pem, client_cert.key_pem});
  parent->SetThumbprint("lookup.example", "AA:BB");
  parent->UserAgent = "peldor-test";
  // This call must come before the child makes any, because its reply brings the session that the
  // child is expected to carry.
  ASSERT_FALSE(Call(*parent));

  // Only a path and a bare namespace are given. The host and the query token=q1 come from the
  // parent, and the namespace gains the prefix "urn:".
  auto [sts, err] =
      parent->NewServiceClient("/sts/STSService", "oasis:names:tc:SAML:2.0:assertion");
  ASSERT_FALSE(err) << base::ErrorString(err);
  EXPECT_EQ(sts->Namespace, "urn:oasis:names:tc:SAML:2.0:assertion");
  EXPECT_EQ(sts->URL().buffer(),
            "https://127.0.0.1:" + std::to_string(endpoint.Port()) + "/sts/STSService?token=q1");
  EXPECT_EQ(sts->Thumbprint("lookup.example"), "AA:BB");
  EXPECT_EQ(sts->UserAgent, "peldor-test");
  ASSERT_TRUE(sts->Certificate().has_value());
  EXPECT_EQ(sts->Certificate()->cert_pem, client_cert.cert_pem);

  ASSERT_FALSE(Call(*sts));
  ASSERT_FALSE(Call(*sts));
  auto requests = endpoint.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // Request 0 is the parent's own call, and 1 and 2 are the child's. The child's first request
  // already has the session, so it came from the parent and not from a reply to the child.
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(requests[i].path, "/sts/STSService");
    EXPECT_EQ(requests[i].query, "token=q1");
    EXPECT_EQ(requests[i].header_entries, (Entries{{"sltSessionCookie", "abc"}}));
    EXPECT_TRUE(requests[i].client_certificate);
  }
  EXPECT_FALSE(requests[0].has_header);

  // A certificate set on the parent later reaches the service client's new connections.
  testing::IssuedCert second_cert = ca.Issue(client_leaf);
  parent->SetCertificate({second_cert.cert_pem, second_cert.key_pem});
  EXPECT_EQ(sts->Certificate()->cert_pem, second_cert.cert_pem);
}

// No call is made here, so the example hosts need not exist. "%zz" fails because zz is not a pair
// of hex digits, while an absolute URL keeps its own scheme, host and port.
TEST(ServiceClientTest, PathsThatDoNotParseAndHostsOfTheirOwn) {
  auto parent = NewClient(boost::urls::url("https://h.example/sdk"), false);
  auto [bad, err] = parent->NewServiceClient("%zz", "x");
  EXPECT_EQ(bad, nullptr);
  EXPECT_THAT(base::ErrorString(err), ::testing::StartsWith("url.Parse(\"%zz\"): "));

  auto [other, other_err] =
      parent->NewServiceClient("http://lookup.example:7444/lookupservice", "lookup");
  ASSERT_FALSE(other_err);
  EXPECT_EQ(other->URL().buffer(), "http://lookup.example:7444/lookupservice");
}

TEST(ServiceClientTest, TypesAreLookedUpInTheParentThenInTheNamespace) {
  auto parent = NewClient(boost::urls::url("https://h.example/sdk"), false);
  std::vector<std::string> asked;
  // Notes each name it is asked for and knows only the qualified one, so the test sees both the
  // result and the order of the lookups.
  parent->Types = [&](std::string_view name) -> const base::reflect::Type* {
    asked.emplace_back(name);
    return name == "ns:T" ? base::reflect::TypeOf<Ping>() : nullptr;
  };
  auto [child, err] = parent->NewServiceClient("/other", "ns");
  ASSERT_FALSE(err);
  EXPECT_EQ(child->Types("T"), base::reflect::TypeOf<Ping>());
  // The bare name is tried first, and "ns:T" follows only because the parent did not know "T".
  EXPECT_EQ(asked, (std::vector<std::string>{"T", "ns:T"}));
}

// Sends a Secure cookie over plain HTTP, where it would normally be withheld. With the setting
// "true" the second call returns it, and with "no" it does not.
TEST(ServiceClientTest, InsecureCookiesComeBackOverPlainHttp) {
  // Not 127.0.0.1: the cookie engine counts that address as a secure origin.
  testing::SoapEndpointOptions on_second_address;
  on_second_address.host = "127.0.0.2";
  testing::SoapEndpoint endpoint(on_second_address);
  endpoint.Answer([](const testing::SoapRequest&) {
    return testing::SoapReply{200,
                              {{"Set-Cookie", "s=v; Path=/; Secure"}},
                              testing::ResponseEnvelope("<PingResponse xmlns=\"urn:dal25\"/>")};
  });
  for (bool insecure_cookies : {true, false}) {
    auto client = NewClient(
        boost::urls::url(endpoint.Url()), false,
        WithEnvironment({{"TORVANE_INSECURE_COOKIES", insecure_cookies ? "true" : "no"}}));
    ASSERT_FALSE(Call(*client));
    ASSERT_FALSE(Call(*client));
    // The last request is the second call of this pass, the first one that could have a cookie to
    // return.
    EXPECT_EQ(endpoint.Requests().back().header.Get("Cookie"), insecure_cookies ? "s=v" : "")
        << insecure_cookies;
  }
}

TEST(ServiceClientTest, UrlsAndTheSavedForm) {
  auto client = NewClient(boost::urls::url("https://u:p@h.example/sdk"), true);
  // The user name and password are dropped from the URL that the client shows.
  EXPECT_EQ(client->URL().buffer(), "https://h.example/sdk");

  auto with_port = NewClient(boost::urls::url("https://h:443/sdk"), false);
  // The host "*" stands for the client's own host and port, so 8443 gives way to 443 as well. A
  // named host keeps the port written with it.
  auto [star, err] = with_port->ParseURL("https://*:8443/x");
  ASSERT_FALSE(err);
  EXPECT_EQ(star.encoded_host_and_port(), "h:443");
  auto [named, named_err] = with_port->ParseURL("https://other:8443/x");
  ASSERT_FALSE(named_err);
  EXPECT_EQ(named.encoded_host_and_port(), "other:8443");
  EXPECT_TRUE(with_port->ParseURL("%zz").err);

  testing::SoapEndpoint endpoint;
  SetsTheSession(endpoint);
  auto original = NewClient(boost::urls::url(endpoint.Url()), true);
  original->Version = "8.0";
  // Called before saving so that there is a session for the saved form to hold.
  ASSERT_FALSE(Call(*original));
  auto [saved, save_err] = original->MarshalJSON();
  ASSERT_FALSE(save_err);
  EXPECT_THAT(saved, ::testing::HasSubstr("\"Insecure\":true"));
  EXPECT_THAT(saved, ::testing::HasSubstr("\"Version\":\"8.0\""));
  auto [restored, restore_err] = Client::UnmarshalJSON(saved);
  ASSERT_FALSE(restore_err) << base::ErrorString(restore_err);
  EXPECT_EQ(restored->URL(), original->URL());
  EXPECT_EQ(restored->Version, "8.0");
  // Saving the restored client gives the same text again, so nothing that is saved gets lost on
  // the way.
  EXPECT_EQ(restored->MarshalJSON().value, saved);
  ASSERT_FALSE(Call(*restored));
  // This was the restored client's first call, so its cookie can only have come from the saved
  // form.
  EXPECT_EQ(endpoint.Requests().back().header.Get("Cookie"), "tuvora_soap_session=abc");

  EXPECT_TRUE(Client::UnmarshalJSON("{\"URL\": 5}").err);
}

// Uses two proxies, one named in the URL's query and one in the environment, so that the recorded
// tunnels show which setting was followed.
TEST(ServiceClientTest, TunnelGoesThroughTheProxyOnTheServersHost) {
  testing::TestCa ca;
  testing::IssuedCert cert = ca.Issue();
  testing::SoapEndpoint endpoint({.tls = &cert});
  testing::ConnectProxy from_query;
  testing::ConnectProxy from_environment;
  const std::string target = "127.0.0.1:" + std::to_string(endpoint.Port());
  // Both proxies lead the tunnel's name to the test endpoint, so sdkTunnel need not resolve.
  from_query.Route("sdkTunnel:8089", target);
  from_environment.Route("sdkTunnel:8089", target);
  ClientOptions options =
      WithEnvironment({{"TORVANE_TUNNEL_PROXY_PORT", std::to_string(from_environment.Port())}});

  auto with_query = NewClient(boost::urls::url(endpoint.Url("/sdk?TORVANE_TUNNEL_PROXY_PORT=" +
                                                            std::to_string(from_query.Port()))),
                              true, options);
  with_query->Namespace = "urn:dal25";
  with_query->Version = "7.0";
  auto tunnel = with_query->Tunnel();
  EXPECT_EQ(tunnel->URL().encoded_host_and_port(), "sdkTunnel:8089");
  EXPECT_EQ(tunnel->Namespace, "urn:dal25");
  ASSERT_FALSE(Call(*tunnel));
  EXPECT_EQ(from_query.Tunnels(), std::vector<std::string>{"sdkTunnel:8089"});
  // Both settings were present for this client, so the query's port takes precedence over the
  // environment's.
  EXPECT_TRUE(from_environment.Tunnels().empty());
  EXPECT_EQ(endpoint.Requests().back().header.Get("SOAPAction"), "urn:dal25/7.0");

  // The options are the same but the URL has no port in its query, so the environment's proxy is
  // used.
  auto without_query = NewClient(boost::urls::url(endpoint.Url()), true, options);
  ASSERT_FALSE(Call(*without_query->Tunnel()));
  EXPECT_EQ(from_environment.Tunnels(), std::vector<std::string>{"sdkTunnel:8089"});
  EXPECT_EQ(endpoint.Requests().size(), 2u);
}

}  // namespace
}  // namespace peldor::torvane::dal25::soap
