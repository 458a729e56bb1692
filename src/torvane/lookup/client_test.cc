// The lookup service client against the stand-in management server and its stand-in lookup
// service: where the lookup service is found, the registrations EndpointURL turns into an address,
// and the thumbprints it stores.
#include "torvane/lookup/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "base/crypto/base64.h"
#include "base/stdlog/stdlog.h"
#include "plogger/log_capture.h"
#include "testing/background.h"
#include "testing/lookup_service.h"
#include "testing/mgmt_server.h"
#include "testing/tls_ca.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/lookup/logger.h"
#include "torvane/session/manager.h"

namespace peldor::torvane::lookup {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using peldor::testing::kCtx;
// The fallback handed to EndpointURL; no registered endpoint below has this URL, so getting it
// back shows that the fallback was taken.
constexpr std::string_view kDefaultPath = "/sts/STSService";

// Sets service type and endpoint type but neither site nor node id, so those two stay out of the
// request. A default testing::LookupRegistration matches it, which lets the cases below leave out
// the product.
std::shared_ptr<types::LookupServiceRegistrationFilter> StsFilter() {
  auto filter = std::make_shared<types::LookupServiceRegistrationFilter>();
  filter->ServiceType = std::make_shared<types::LookupServiceRegistrationServiceType>(
      types::LookupServiceRegistrationServiceType{"com.tuvora.kivra", "cs.identity"});
  filter->EndpointType = std::make_shared<types::LookupServiceRegistrationEndpointType>(
      types::LookupServiceRegistrationEndpointType{"wsTrust", "com.tuvora.kivra.cs.identity.sso"});
  return filter;
}

class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto soap_client = dal25::soap::NewClient(boost::urls::url(server_.Url()), false);
    // Both authorities are needed: the server's own for the management calls, and other_ca_ for
    // the second listener, whose certificate it issues.
    ASSERT_FALSE(soap_client->SetRootCAs(server_.CaFile() + ":" + other_ca_.CertPath()));
    auto [client, err] = dal25::NewClient(kCtx, soap_client);
    ASSERT_FALSE(err) << err.Text();
    client_ = client;
    ASSERT_FALSE(session::Manager(client_).Login(kCtx, session::UserInfo{"user", "pass"}));
  }

  // Replaces the registrations and then resolves, so each call sees just the list it was given.
  // EndpointURL makes a new lookup client per call, hence nothing is left over from an earlier
  // list.
  std::string Endpoint(std::vector<testing::LookupRegistration> registrations) {
    lookup_.SetRegistrations(std::move(registrations));
    return EndpointURL(kCtx, client_, std::string(kDefaultPath), StsFilter());
  }

  // Declared before lookup_, which is constructed from it and is destroyed first.
  testing::MgmtServer server_;
  testing::LookupService lookup_{server_};
  testing::TestCa other_ca_{"another test ca"};
  std::shared_ptr<dal25::Client> client_;
};

// Each case changes what the option query answers and then reads from the Host header which
// address NewClient went to.
TEST_F(LookupTest, TheLookupServiceIsFoundThroughTheServersOption) {
  testing::LeafOptions leaf;
  leaf.hosts = {"127.0.0.2"};
  testing::IssuedCert cert = other_ca_.Issue(leaf);
  // The second listener has its own address and port, so the Host header tells the two apart.
  const int port = lookup_.Listen("127.0.0.2", cert);
  const std::string own_host = "127.0.0.1:" + std::to_string(server_.Port());
  const std::string other_host = "127.0.0.2:" + std::to_string(port);
  // Both entries name the other host. Falling back to the server's own host thus shows that the
  // count of two decides, not what the entries hold.
  const std::string two_options =
      "<QueryOptionsResponse xmlns=\"urn:dal25\">"
      "<returnval xsi:type=\"OptionValue\"><key>config.harnel.sso.sts.uri</key>"
      "<value xsi:type=\"xsd:string\">https://" +
      other_host +
      "/x</value></returnval>"
      "<returnval xsi:type=\"OptionValue\"><key>config.harnel.sso.sts.uri</key>"
      "<value xsi:type=\"xsd:string\">https://" +
      other_host + "/y</value></returnval></QueryOptionsResponse>";
  struct Case {
    const char* name;
    // Runs just before its case's NewClient. No case removes an option once it is set, so the case
    // without one has to come first.
    std::function<void()> arrange;
    std::string host;
  } cases[] = {
      {"no option", [] {}, own_host},
      {"option on another host",
       [&] {
         server_.SetOption("config.harnel.sso.sts.uri",
                           testing::MgmtValue::Text("https://" + other_host + "/x"));
       },
       other_host},
      {"two options",
       [&] {
         // Replaces the whole reply of the query, whatever option the previous case left set.
         server_.Inject("QueryOptions", {200, {}, testing::ResponseEnvelope(two_options)});
       },
       own_host},
      {"option not text",
       [&] { server_.SetOption("config.harnel.sso.sts.uri", testing::MgmtValue::Int(7)); },
       own_host},
      {"option not a URL",
       [&] {
         // The space in the host makes parsing fail, so neither scheme nor host is taken over.
         server_.SetOption("config.harnel.sso.sts.uri", testing::MgmtValue::Text("http://a b"));
       },
       own_host},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the canned reply of the two-options case, which could otherwise answer for the cases
    // after it.
    server_.ClearInjections();
    c.arrange();
    // The request log grows across the cases, so each one compares with the count at its start.
    const std::size_t before = lookup_.Requests().size();
    auto [client, err] = NewClient(kCtx, client_);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_TRUE(client->ServiceContent.ServiceRegistration);
    EXPECT_EQ(client->ServiceContent.ServiceRegistration->Value, "ServiceRegistration");
    auto requests = lookup_.Requests();
    // Exactly one request reaches the lookup service; the option query goes to the management
    // server and is not in this log.
    ASSERT_EQ(requests.size(), before + 1);
    const testing::SoapRequest& req = requests.back();
    // Stays the same when the option's URL ends in /x, since its path is not used.
    EXPECT_EQ(req.path, "/lookupservice/sdk");
    EXPECT_EQ(req.header.Get("Host"), c.host);
    EXPECT_EQ(req.header.Get("SOAPAction"), "urn:lookup/2.0");
    EXPECT_EQ(req.operation, "RetrieveServiceContent");
    EXPECT_EQ(req.operation_ns, "urn:lookup");
    EXPECT_THAT(req.body,
                HasSubstr("<_this type=\"LookupServiceInstance\">ServiceInstance</_this>"));
  }
}

TEST_F(LookupTest, ListAndSiteID) {
  // The first registration is all defaults and matches StsFilter; the second is of another product
  // and must be filtered out.
  lookup_.SetRegistrations({{}, {"com.tuvora.other", "other", {}}});
  lookup_.SetSiteId("site-7");
  auto [client, err] = NewClient(kCtx, client_);
  ASSERT_FALSE(err) << err.Text();

  auto [all, all_err] = client->List(kCtx, nullptr);
  ASSERT_FALSE(all_err) << all_err.Text();
  EXPECT_EQ(all.size(), 2u);
  // A null filter leaves the whole element out rather than sending an empty one.
  EXPECT_THAT(lookup_.Requests().back().body, Not(HasSubstr("filterCriteria")));

  auto [sts, sts_err] = client->List(kCtx, StsFilter());
  ASSERT_FALSE(sts_err) << sts_err.Text();
  ASSERT_EQ(sts.size(), 1u);
  EXPECT_EQ(sts[0].ServiceType.Product, "com.tuvora.kivra");
  // The filter element opens directly with serviceType, which shows that the empty site and node
  // ids were omitted.
  EXPECT_THAT(lookup_.Requests().back().body,
              HasSubstr("<filterCriteria><serviceType><product>com.tuvora.kivra</product>"
                        "<type>cs.identity</type></serviceType><endpointType>"
                        "<protocol>wsTrust</protocol>"
                        "<type>com.tuvora.kivra.cs.identity.sso</type></endpointType>"
                        "</filterCriteria>"));
  EXPECT_THAT(lookup_.Requests().back().body,
              HasSubstr("<_this type=\"LookupServiceRegistration\">ServiceRegistration</_this>"));

  auto [site, site_err] = client->SiteID(kCtx);
  ASSERT_FALSE(site_err) << site_err.Text();
  EXPECT_EQ(site, "site-7");

  // Without the registration object neither is sent.
  lookup_.SetServiceRegistration(false);
  // A new client is needed here: the content is read once in NewClient, so the earlier client
  // would still hold the registration object.
  auto [bare, bare_err] = NewClient(kCtx, client_);
  ASSERT_FALSE(bare_err) << bare_err.Text();
  const std::size_t sent = lookup_.Requests().size();
  EXPECT_TRUE(bare->List(kCtx, StsFilter()).err);
  EXPECT_TRUE(bare->SiteID(kCtx).err);
  // An unchanged count shows that both errors arise before anything is sent.
  EXPECT_EQ(lookup_.Requests().size(), sent);
  // Comes after the count check because EndpointURL makes its own client, which itself sends a
  // request.
  EXPECT_EQ(EndpointURL(kCtx, client_, std::string(kDefaultPath), StsFilter()), kDefaultPath);
}

// Looks at the first match alone: when that one has no endpoints the result is the default path,
// even if a later registration has one.
TEST_F(LookupTest, EndpointURLTakesTheFirstRegistrationsFirstEndpoint) {
  struct Case {
    const char* name;
    std::vector<testing::LookupRegistration> registrations;
    // In the case that sets this an endpoint is registered all the same, so the fallback comes
    // from the failure and not from an empty list.
    bool down;
    std::string want;
  } cases[] = {
      {"first endpoint",
       {{.endpoints = {{.url = "https://sso.test:7444/sts/first"}, {.url = "https://b/second"}}},
        {.endpoints = {{.url = "https://c/third"}}}},
       false,
       "https://sso.test:7444/sts/first"},
      {"first registration without endpoints",
       {{}, {.endpoints = {{.url = "https://c/third"}}}},
       false,
       std::string(kDefaultPath)},
      {"no registration", {}, false, std::string(kDefaultPath)},
      {"registrations of another service only",
       {{.product = "com.tuvora.other", .endpoints = {{.url = "https://c/x"}}}},
       false,
       std::string(kDefaultPath)},
      {"lookup service down",
       {{.endpoints = {{.url = "https://c/x"}}}},
       true,
       std::string(kDefaultPath)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for each case, so that no case inherits the state of the one before.
    lookup_.SetDown(c.down);
    EXPECT_EQ(Endpoint(c.registrations), c.want);
  }
}

// Thumbprints are read back from the management web client, where they outlive the lookup client
// that EndpointURL made. Each case uses a different host, since a stored thumbprint would hide
// what a later case does.
TEST_F(LookupTest, EndpointURLStoresTheEndpointsThumbprint) {
  testing::IssuedCert sts_cert = other_ca_.Issue();
  const std::string b64 = base::crypto::Base64Encode(base::crypto::StdEncoding, sts_cert.der);
  // Computed over the same DER bytes that the base64 entry carries.
  const std::string thumbprint = dal25::soap::ThumbprintSHA1(sts_cert.der);
  auto with_trust = [](std::string url, std::vector<std::string> trust) {
    return std::vector<testing::LookupRegistration>{
        {.endpoints = {{.url = std::move(url), .ssl_trust = std::move(trust)}}}};
  };
  const auto& soap = client_->SoapClient;

  // The second trust entry is not a certificate and does no harm, because the first alone is read.
  EXPECT_EQ(Endpoint(with_trust("https://sso.test:7444/sts/STSService", {b64, "second"})),
            "https://sso.test:7444/sts/STSService");
  EXPECT_EQ(soap->Thumbprint("sso.test:7444"), thumbprint);

  // The URL has no port, yet the thumbprint is found under port 443: the web client treats both
  // spellings as one host. The kept.test case relies on the same rule in the other direction.
  Endpoint(with_trust("https://noport.test/sts/STSService", {b64}));
  EXPECT_EQ(soap->Thumbprint("noport.test:443"), thumbprint);

  // An existing thumbprint for the host is kept.
  soap->SetThumbprint("kept.test:443", "AA:BB");
  Endpoint(with_trust("https://kept.test/sts/STSService", {b64}));
  EXPECT_EQ(soap->Thumbprint("kept.test"), "AA:BB");

  // Entries that do not decode store nothing; the process's plain logger says why, the entry
  // quoted.
  struct Bad {
    std::string entry;
    // Ends at the colon, leaving the wording of the underlying error open.
    std::string logged;
  } bad[] = {
      {"not base64!", "base64.Decode(\"not base64!\"): "},
      {base::crypto::Base64Encode(base::crypto::StdEncoding, "not a certificate"),
       "x509.ParseCertificate(\"" +
           base::crypto::Base64Encode(base::crypto::StdEncoding, "not a certificate") + "\"): "}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.entry);
    plogger::LogCapture log(Loggers());
    std::string printed;
    // The previous output is kept and put back below, because the callback refers to `printed`,
    // which lives for one pass of the loop.
    base::stdlog::Output before =
        base::stdlog::SetOutput({[&](std::string_view line) { printed += line; }});
    // The URL is returned even though its trust entry is unusable. A failed EXPECT does not leave
    // the loop body, so the output is still restored.
    EXPECT_EQ(Endpoint(with_trust("https://bad.test:9/x", {b.entry})), "https://bad.test:9/x");
    base::stdlog::SetOutput(before);
    EXPECT_EQ(soap->Thumbprint("bad.test:9"), "");
    EXPECT_THAT(printed, HasSubstr(b.logged));
    // The message goes to the plain logger and must not show up in this package's own loggers.
    EXPECT_THAT(log.Text(), Not(HasSubstr(b.logged)));
  }
  // With no trust entries there is nothing to decode, and the thumbprint stays empty.
  Endpoint(with_trust("https://none.test:9/x", {}));
  EXPECT_EQ(soap->Thumbprint("none.test:9"), "");
}

}  // namespace
}  // namespace peldor::torvane::lookup
