// The dal25 client against the stand-in management server: completing the SOAP client's
// settings, the service content, the advertised API version, sessions, the saved form and the
// server's failures.
#include "torvane/dal25/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/method_records.h"

namespace peldor::torvane::dal25 {
namespace {

using ::testing::HasSubstr;

using peldor::testing::kCtx;

// The client comes without a namespace or version. Its CA file is set here because NewClient sends
// a request at once.
std::shared_ptr<soap::Client> SoapClientFor(const testing::MgmtServer& server) {
  auto client = soap::NewClient(boost::urls::url(server.Url()), false);
  EXPECT_FALSE(client->SetRootCAs(server.CaFile()));
  return client;
}

// Calls the login stub directly, without a session manager. The session then lives in the cookie
// kept by the SOAP client under `rt`.
base::Error Login(soap::RoundTripper& rt, std::string user = "user", std::string pass = "pass") {
  types::Login req;
  req.This = {"SessionManager", "SessionManager"};
  req.UserName = std::move(user);
  req.Password = std::move(pass);
  return methods::Login(kCtx, rt, req).err;
}

// The cases cover an empty namespace, one without a colon and a complete one. In the last,
// "urn:x:y" and "8.0" must come through unchanged.
TEST(NewClient, CompletesTheSoapClientAndReadsTheServiceContent) {
  struct Case {
    std::string ns, version, want_ns, want_version;
  } cases[] = {
      {"", "", "urn:dal25", "7.0"},
      {"dal25", "", "urn:dal25", "7.0"},
      {"urn:x:y", "8.0", "urn:x:y", "8.0"},
  };
  testing::MgmtServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns);
    auto soap_client = SoapClientFor(server);
    soap_client->Namespace = c.ns;
    soap_client->Version = c.version;
    auto [client, err] = NewClient(kCtx, soap_client);
    ASSERT_FALSE(err) << err.Text();
    // The very same object is kept, not a copy, so the settings completed by NewClient show on the
    // caller's pointer too.
    EXPECT_EQ(client->SoapClient, soap_client);
    EXPECT_EQ(soap_client->Namespace, c.want_ns);
    EXPECT_EQ(soap_client->Version, c.want_version);
    EXPECT_EQ(client->ServiceContent.About.ApiType, "Saltrim");
    EXPECT_EQ(client->ServiceContent.RootFolder,
              (types::ManagedObjectReference{"Folder", "group-d1"}));
    EXPECT_TRUE(client->IsSLT());
    EXPECT_TRUE(client->Valid());
  }
  auto requests = server.Requests("RetrieveServiceContent");
  // One request for each case, in the order of the cases, so the indexes below match those of the
  // table.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header.Get("SOAPAction"), "urn:dal25/7.0");
  EXPECT_THAT(
      requests[0].body,
      HasSubstr(
          R"(<RetrieveServiceContent xmlns="urn:dal25"><_this type="ServiceInstance">ServiceInstance</_this></RetrieveServiceContent>)"));
  // The caller's own namespace and version reach the header of the first request, joined by a
  // slash.
  EXPECT_EQ(requests[2].header.Get("SOAPAction"), "urn:x:y/8.0");
}

// A round-tripper that is not a SOAP client.
class Forwarder : public soap::RoundTripper {
 public:
  // Hides the SOAP client behind another type, so the cast in NewClient finds none although the
  // calls still reach the server.
  explicit Forwarder(std::shared_ptr<soap::RoundTripper> next) : next_(std::move(next)) {}
  base::Error RoundTrip(const base::Context& ctx, soap::HasFault& req,
                        soap::HasFault& res) override {
    return next_->RoundTrip(ctx, req, res);
  }

 private:
  std::shared_ptr<soap::RoundTripper> next_;
};

// The service content is still read through the forwarder, but the SOAP client behind it keeps its
// empty settings.
TEST(NewClient, OnAnotherRoundTripperCompletesNothing) {
  testing::MgmtServer server;
  auto soap_client = SoapClientFor(server);
  auto [client, err] = NewClient(kCtx, std::make_shared<Forwarder>(soap_client));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(client->SoapClient, nullptr);
  EXPECT_EQ(soap_client->Namespace, "");
  EXPECT_EQ(soap_client->Version, "");
  // The content names a session manager, as checked below, so the absent SOAP client alone makes
  // this false.
  EXPECT_FALSE(client->Valid());
  EXPECT_TRUE(client->ServiceContent.SessionManager.has_value());
}

// A fault and a bare 500 come back with the transport's own text. A 200 with an empty envelope is
// no transport error, so the message comes from GetServiceContent.
TEST(NewClient, AServiceContentFailureGivesNoClient) {
  struct Case {
    std::string name;
    testing::SoapReply reply;
    std::string text;
  } cases[] = {
      {"fault", testing::MgmtServer::NotAuthenticatedFault(),
       "ServerFaultCode: The session is not authenticated."},
      {"500 without fault",
       {500, {}, testing::ResponseEnvelope("")},
       "POST \"/sdk\": 500 Internal Server Error"},
      {"no response",
       {200, {}, testing::ResponseEnvelope("")},
       "RetrieveServiceContent: the reply holds no response"},
  };
  testing::MgmtServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Inject("RetrieveServiceContent", c.reply);
    auto [client, err] = NewClient(kCtx, SoapClientFor(server));
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(base::ErrorString(err), c.text);
  }
}

// The comparison is exact: another case or a trailing space already makes the answer false.
TEST(IsSLT, OnlyTheExactApiType) {
  struct Case {
    std::string api_type;
    bool slt;
  } cases[] = {{"Saltrim", true}, {"saltrim", false}, {"Saltrim ", false}, {"", false}};
  for (const Case& c : cases) {
    // No server is needed, since IsSLT reads only the stored service content.
    Client client;
    client.ServiceContent.About.ApiType = c.api_type;
    EXPECT_EQ(client.IsSLT(), c.slt) << "'" << c.api_type << "'";
  }
}

constexpr std::string_view kTwoVersions =
    "<namespaces version=\"1.0\"><namespace><name>urn:dal25</name><version>7.0</version>"
    "</namespace><namespace><name>urn:dal25x</name><version>7.0.3.0</version></namespace>"
    "</namespaces>";

TEST(UseServiceVersion, TakesTheLastAdvertisedNamespace) {
  testing::MgmtServer server;
  server.SetServiceVersions("dal", std::string(kTwoVersions));
  // This document has another root element and names no version, for the second half of the test.
  server.SetServiceVersions("x", "<other><namespace><name>urn:x</name></namespace></other>");
  auto [client, err] = NewClient(kCtx, SoapClientFor(server));
  ASSERT_FALSE(err) << err.Text();
  ASSERT_FALSE(client->UseServiceVersion());
  EXPECT_EQ(client->SoapClient->Namespace, "urn:dal25x");
  EXPECT_EQ(client->SoapClient->Version, "7.0.3.0");

  // CurrentTime is refused without a session, so the login has to come first. It goes through the
  // client itself, which forwards it to the SOAP client.
  ASSERT_FALSE(Login(*client));
  auto [now, time_err] = GetCurrentTime(kCtx, *client);
  ASSERT_FALSE(time_err) << time_err.Text();
  auto calls = server.Requests("CurrentTime");
  ASSERT_EQ(calls.size(), 1u);
  // The advertised namespace and version change the header only; the request element stays in
  // "urn:dal25".
  EXPECT_EQ(calls[0].header.Get("SOAPAction"), "urn:dal25x/7.0.3.0");
  EXPECT_EQ(calls[0].operation_ns, "urn:dal25");

  // Any root element; a missing version leaves the one before.
  ASSERT_FALSE(client->UseServiceVersion("x"));
  EXPECT_EQ(client->SoapClient->Namespace, "urn:x");
  EXPECT_EQ(client->SoapClient->Version, "7.0.3.0");

  std::vector<std::string> paths;
  // SOAP calls are posted, so picking out the GET requests leaves just the two version documents,
  // in the order they were asked for.
  for (const auto& r : server.Requests()) {
    if (r.method == "GET") paths.push_back(r.path);
  }
  EXPECT_THAT(paths,
              ::testing::ElementsAre("/sdk/dalServiceVersions.xml", "/sdk/xServiceVersions.xml"));
}

TEST(UseServiceVersion, Failures) {
  testing::MgmtServer server;
  auto [client, err] = NewClient(kCtx, SoapClientFor(server));
  ASSERT_FALSE(err) << err.Text();
  // No document has been set on the server yet, so the request is answered with 404.
  EXPECT_EQ(base::ErrorString(client->UseServiceVersion()),
            "http.Get(/sdk/dalServiceVersions.xml): 404 Not Found");

  // The entry decoded before the document broke off is kept.
  server.SetServiceVersions(
      "dal",
      "<namespaces><namespace><name>urn:dal25y</name><version>9</version></namespace>"
      "<namespace><name>urn:broken");
  // The text ends inside the second name. The first entry was complete and is kept, and the
  // unfinished "urn:broken" is not taken.
  base::Error broken = client->UseServiceVersion();
  EXPECT_THAT(base::ErrorString(broken), HasSubstr("xml.Decode(/sdk/dalServiceVersions.xml): "));
  EXPECT_EQ(client->SoapClient->Namespace, "urn:dal25y");
  EXPECT_EQ(client->SoapClient->Version, "9");

  server.SetServiceVersions("dal", std::string(kTwoVersions));
  // The server now holds the document back, so the calls below can end only by running out of
  // time.
  server.HoldServiceVersions(true);
  // A short limit on the client itself; the context is the default one, which sets no deadline.
  client->ServiceVersionsTimeout = std::chrono::milliseconds(200);
  EXPECT_TRUE(client->UseServiceVersion());
  // The caller's deadline, when sooner, ends the wait as well.
  client->ServiceVersionsTimeout = std::chrono::hours(1);
  // With the client's own limit at an hour, the 200 milliseconds of this context are what ends the
  // wait.
  auto [ctx, cancel] =
      base::WithTimeout(base::Context::Background(), std::chrono::milliseconds(200));
  EXPECT_TRUE(client->UseServiceVersion("dal", ctx));
  cancel();
  server.HoldServiceVersions(false);
}

// Follows one client through its session: refused before the login, answered after it, and refused
// again once the server has dropped the session.
TEST(Sessions, CurrentTimeNeedsALogin) {
  testing::MgmtServer server;
  server.SetCurrentTime("2025-02-03T04:05:06Z");
  auto [client, err] = NewClient(kCtx, SoapClientFor(server));
  ASSERT_FALSE(err) << err.Text();

  auto [before, before_err] = GetCurrentTime(kCtx, *client);
  const auto* fault = before_err.As<soap::soapFaultError>();
  // The failure must be found as a SOAP fault that carries NotAuthenticated, and not as a plain
  // status error, so that callers can tell a missing session from other failures.
  ASSERT_NE(fault, nullptr) << base::ErrorString(before_err);
  EXPECT_NE(types::PartOf<types::NotAuthenticated>(fault->fault.DalFault()), nullptr);
  EXPECT_EQ(before_err.As<soap::statusError>(), nullptr);

  // A wrong password is refused, and the same client can still log in afterwards.
  EXPECT_TRUE(Login(*client, "user", "wrong"));
  ASSERT_FALSE(Login(*client));
  auto [now, now_err] = GetCurrentTime(kCtx, *client);
  ASSERT_FALSE(now_err) << now_err.Text();
  EXPECT_EQ(now.MarshalText().value, "2025-02-03T04:05:06Z");
  auto calls = server.Requests("CurrentTime");
  // One call before the login and one after it; the second carries the session cookie.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_THAT(calls[1].header.Get("Cookie"), HasSubstr("tuvora_soap_session="));

  // The server forgets the session while the client keeps its cookie, so the same call ends in a
  // fault again.
  server.DropSessions();
  auto [after, after_err] = GetCurrentTime(kCtx, *client);
  ASSERT_NE(after_err.As<soap::soapFaultError>(), nullptr) << base::ErrorString(after_err);

  // A reply without the response is an error, never an empty time.
  ASSERT_FALSE(Login(*client));
  // The login is valid at this point, so the error comes from the empty envelope alone.
  server.Inject("CurrentTime", {200, {}, testing::ResponseEnvelope("")});
  auto [none, none_err] = GetCurrentTime(kCtx, *client);
  EXPECT_EQ(base::ErrorString(none_err), "CurrentTime: the reply holds no response");
}

// Saves a logged-in client and restores it into a fresh one, then tries a form without a SOAP
// client and one that cannot be decoded.
TEST(SavedForm, KeepsTheSessionAndTheServiceContent) {
  testing::MgmtServer server;
  auto [client, err] = NewClient(kCtx, SoapClientFor(server));
  ASSERT_FALSE(err) << err.Text();
  ASSERT_FALSE(Login(*client));
  auto [saved, save_err] = client->MarshalJSON();
  ASSERT_FALSE(save_err) << save_err.Text();
  EXPECT_THAT(saved, HasSubstr("\"SoapClient\""));
  EXPECT_THAT(saved, HasSubstr("\"ServiceContent\""));

  Client restored;
  ASSERT_FALSE(restored.UnmarshalJSON(saved));
  ASSERT_NE(restored.SoapClient, nullptr);
  EXPECT_TRUE(restored.Valid());
  EXPECT_EQ(restored.SoapClient->URL().buffer(), client->SoapClient->URL().buffer());
  EXPECT_EQ(restored.SoapClient->Version, "7.0");
  EXPECT_EQ(restored.ServiceContent.About.InstanceUuid, client->ServiceContent.About.InstanceUuid);
  EXPECT_EQ(restored.ServiceContent.SearchIndex, client->ServiceContent.SearchIndex);
  // The restored SOAP client is given the CA file again before its first call.
  ASSERT_FALSE(restored.SoapClient->SetRootCAs(server.CaFile()));
  // There was no login on the restored client, so an answer shows that the session came along in
  // the saved form.
  auto [now, now_err] = GetCurrentTime(kCtx, restored);
  EXPECT_FALSE(now_err) << now_err.Text();

  // A form without the SOAP client is accepted; the client then has none and is not valid.
  Client bare;
  ASSERT_FALSE(bare.UnmarshalJSON(R"({"ServiceContent":{}})"));
  EXPECT_EQ(bare.SoapClient, nullptr);
  EXPECT_FALSE(bare.Valid());

  Client unchanged;
  // A marker value: the broken JSON below must fail before any member is assigned, so it has to
  // survive.
  unchanged.ServiceContent.About.ApiType = "Saltrim";
  EXPECT_TRUE(unchanged.UnmarshalJSON("{"));
  EXPECT_EQ(unchanged.ServiceContent.About.ApiType, "Saltrim");
}

}  // namespace
}  // namespace peldor::torvane::dal25
