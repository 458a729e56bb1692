// The session manager against the stand-in management server: the locale of the logins, the
// user information a login sends, the kept session through logins, logouts and their failures,
// the server's current session, the certificate login through the tunnel, clones and tickets,
// and a client without a session manager.
#include "torvane/session/manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "testing/background.h"
#include "testing/connect_proxy.h"
#include "testing/mgmt_inventory.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/held.h"
#include "torvane/session/locale.h"

namespace peldor::torvane::session {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using peldor::testing::kCtx;

// A dal25 client of the stand-in at `url`; with `tunnel_port`, the tunnel alias is
// 127.0.0.1:<server port> and its proxy listens on that port.
std::shared_ptr<dal25::Client> ClientOf(const testing::MgmtServer& server, std::string url,
                                        int tunnel_port = 0) {
  dal25::soap::ClientOptions options;
  options.TunnelHost = "127.0.0.1:" + std::to_string(server.Port());
  // Answers for one variable name and gives an empty string for any other, so the tests do not
  // depend on the real environment. The port is captured by value because the options may call
  // this after ClientOf has returned.
  options.Getenv = [tunnel_port](const char* name) {
    return std::string(name) == "TORVANE_TUNNEL_PROXY_PORT" && tunnel_port != 0
               ? std::to_string(tunnel_port)
               : std::string();
  };
  auto soap_client = dal25::soap::NewClient(boost::urls::url(url), false, options);
  EXPECT_FALSE(soap_client->SetRootCAs(server.CaFile()));
  auto [client, err] = dal25::NewClient(kCtx, soap_client);
  EXPECT_FALSE(err) << err.Text();
  return client;
}

std::shared_ptr<dal25::Client> ClientOf(const testing::MgmtServer& server) {
  return ClientOf(server, server.Url());
}

// Restores the process's locale setting when a test ends.
class LocaleGuard {
 public:
  // Computes the setting afresh from the variable instead of putting back a saved value; an unset
  // variable gives null, which LocaleFromEnvironment accepts. This is the namespace's SetLocale,
  // which changes the process-wide setting, not the manager's method that sends a request.
  ~LocaleGuard() { SetLocale(LocaleFromEnvironment(std::getenv("TORVANE_LOCALE"))); }
};

const UserInfo kUser{"user", "pass"};

// One manager serves all four settings and is built before the first of them, so the test also
// shows that a login reads the setting when it sends and not when the manager is constructed.
TEST(Locale, LoginsSendTheSetting) {
  LocaleGuard guard;
  struct Case {
    const char* env;
    const char* want;  // the locale element, or null for none
  } cases[] = {{nullptr, "<locale>en_US</locale>"},
               {"", "<locale>en_US</locale>"},
               {"_", nullptr},
               {"de_DE", "<locale>de_DE</locale>"}};
  testing::MgmtServer server;
  Manager m(ClientOf(server));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env == nullptr ? "unset" : c.env);
    SetLocale(LocaleFromEnvironment(c.env));
    ASSERT_FALSE(m.Login(kCtx, kUser));
    // Without a token the server refuses the login; the request is what counts here.
    ASSERT_TRUE(m.LoginByToken(kCtx));
    // Succeeds without a proxy because this client already addresses the alias.
    ASSERT_FALSE(m.LoginExtensionByCertificate(kCtx, "com.tuvora.peldor"));
    for (const char* method : {"Login", "LoginByToken", "LoginExtensionByCertificate"}) {
      // The server keeps the requests of the earlier rounds too, so the last one of each method is
      // the one sent under this round's setting.
      const std::string body = server.Requests(method).back().body;
      if (c.want != nullptr) {
        EXPECT_THAT(body, HasSubstr(c.want)) << method;
      } else {
        // With "_" the element has to be missing altogether; an empty locale element would fail
        // here as well.
        EXPECT_THAT(body, Not(HasSubstr("<locale>"))) << method;
      }
    }
  }
}

TEST(Manager, LoginSendsTheUserInformationAndKeepsTheSession) {
  testing::MgmtServer server;
  Manager m(ClientOf(server));

  // Absent user information still produces both elements, empty, and the server refuses them.
  base::Error err = m.Login(kCtx, std::nullopt);
  ASSERT_TRUE(err);
  EXPECT_THAT(server.Requests("Login").back().body,
              HasSubstr("<userName></userName><password></password>"));
  err = m.Login(kCtx, UserInfo{"user", std::nullopt});
  ASSERT_TRUE(err);
  EXPECT_THAT(server.Requests("Login").back().body,
              HasSubstr("<userName>user</userName><password></password>"));
  // The manager returns the client's error unchanged, so the SOAP fault can still be found in it
  // and its detail examined for InvalidLogin.
  const auto* fault = err.As<dal25::soap::soapFaultError>();
  ASSERT_NE(fault, nullptr);
  EXPECT_NE(dal25::types::PartOf<dal25::types::InvalidLogin>(fault->fault.DalFault()), nullptr);
  EXPECT_EQ(m.KeptSession(), nullptr);

  ASSERT_FALSE(m.Login(kCtx, kUser));
  auto kept = m.KeptSession();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->UserName, "user");
  EXPECT_THAT(server.Requests("Login").back().body,
              HasSubstr("<userName>user</userName><password>pass</password>"));

  // A failed login leaves the kept session as it was.
  EXPECT_TRUE(m.Login(kCtx, UserInfo{"user", "wrong"}));
  // Compares pointers, not contents: the very same session object must still be kept, so a failed
  // login may not even store an equal copy.
  EXPECT_EQ(m.KeptSession(), kept);
}

TEST(Manager, SessionIsActiveAsksOnlyWithAKeptSession) {
  testing::MgmtServer server;
  Manager m(ClientOf(server));
  // Without a kept session the answer is false with no error, and the empty request list below
  // proves that it was decided locally.
  auto [before, before_err] = m.SessionIsActive(kCtx);
  EXPECT_FALSE(before_err);
  EXPECT_FALSE(before);
  EXPECT_TRUE(server.Requests("SessionIsActive").empty());

  ASSERT_FALSE(m.Login(kCtx, kUser));
  auto [active, err] = m.SessionIsActive(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(active);
  auto asked = server.Requests("SessionIsActive");
  ASSERT_EQ(asked.size(), 1u);
  // The request is built from the kept session: its Key becomes sessionID and its UserName becomes
  // userName.
  EXPECT_THAT(asked[0].body, HasSubstr("<sessionID>" + m.KeptSession()->Key +
                                       "</sessionID><userName>user</userName>"));

  // A failed logout keeps the session, and the server is asked again.
  server.Inject("Logout", testing::MgmtServer::NotAuthenticatedFault());
  EXPECT_TRUE(m.Logout(kCtx));
  ASSERT_NE(m.KeptSession(), nullptr);
  // Without this the injected fault would also fail the second logout below, which has to succeed.
  server.ClearInjections();
  EXPECT_TRUE(m.SessionIsActive(kCtx).value);
  EXPECT_EQ(server.Requests("SessionIsActive").size(), 2u);

  // A successful logout drops the kept session, so the next check is answered locally and the
  // request count stays at 2.
  ASSERT_FALSE(m.Logout(kCtx));
  EXPECT_EQ(m.KeptSession(), nullptr);
  auto [after, after_err] = m.SessionIsActive(kCtx);
  EXPECT_FALSE(after_err);
  EXPECT_FALSE(after);
  EXPECT_EQ(server.Requests("SessionIsActive").size(), 2u);
}

TEST(Manager, UserSessionReadsTheCurrentSession) {
  testing::MgmtServer server;
  Manager m(ClientOf(server));
  ASSERT_FALSE(m.Login(kCtx, kUser));
  auto [current, err] = m.UserSession(kCtx);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->Key, m.KeptSession()->Key);
  EXPECT_EQ(current->UserName, "user");
  EXPECT_THAT(server.Requests("RetrieveProperties").back().body,
              HasSubstr("<pathSet>currentSession</pathSet>"));

  // "<nil>" is the text ErrorString gives for no error. NotAuthenticated is thus turned into an
  // empty result, while NoPermission comes back as an error.
  struct Case {
    const char* fault;
    std::string want_error;
  } cases[] = {{"NotAuthenticated", "<nil>"}, {"NoPermission", "NoPermission"}};
  for (const Case& c : cases) {
    testing::MgmtServer refusing;
    // Makes the read of this one property answer with the fault; the login itself still works, so
    // a session is kept while the server denies a current one.
    refusing.Inventory().SetMissing({"SessionManager", "SessionManager"}, "currentSession",
                                    c.fault);
    Manager other(ClientOf(refusing));
    ASSERT_FALSE(other.Login(kCtx, kUser));
    auto [none, fault_err] = other.UserSession(kCtx);
    EXPECT_FALSE(none.has_value()) << c.fault;
    EXPECT_EQ(base::ErrorString(fault_err), c.want_error);
  }
}

TEST(Manager, CertificateLoginThroughTheTunnel) {
  testing::MgmtServer server;
  testing::ConnectProxy proxy;
  const std::string alias = "127.0.0.1:" + std::to_string(server.Port());
  // The URL says localhost while the alias says 127.0.0.1. Both reach the same server, but the
  // host names differ, so the client does not count as addressing the alias and the login has to
  // take the proxy.
  auto client =
      ClientOf(server, "https://localhost:" + std::to_string(server.Port()) + "/sdk", proxy.Port());
  Manager m(client);
  ASSERT_FALSE(m.LoginExtensionByCertificate(kCtx, "com.tuvora.peldor"));
  EXPECT_EQ(proxy.Tunnels(), std::vector<std::string>{alias});
  auto logins = server.Requests("LoginExtensionByCertificate");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_THAT(logins[0].body, HasSubstr("<extensionKey>com.tuvora.peldor</extensionKey>"));
  ASSERT_NE(m.KeptSession(), nullptr);
  EXPECT_EQ(m.KeptSession()->UserName, "com.tuvora.peldor");

  // The first client now carries the session, without the proxy.
  ASSERT_FALSE(dal25::GetCurrentTime(kCtx, *client).err);
  EXPECT_THAT(server.Requests("CurrentTime").back().header.Get("Cookie"),
              HasSubstr(m.KeptSession()->Key));
  // Still the single tunnel of the login, so the time request went straight to the server.
  EXPECT_EQ(proxy.Tunnels().size(), 1u);
}

// A proxy is configured and listening, yet it must stay unused because the client's address equals
// the alias.
TEST(Manager, CertificateLoginOnTheAliasSendsDirectly) {
  testing::MgmtServer server;
  testing::ConnectProxy proxy;
  auto client = ClientOf(server, server.Url(), proxy.Port());
  Manager m(client);
  ASSERT_FALSE(m.LoginExtensionByCertificate(kCtx, "com.tuvora.peldor"));
  EXPECT_TRUE(proxy.Tunnels().empty());
  EXPECT_EQ(server.Requests("LoginExtensionByCertificate").size(), 1u);
  ASSERT_FALSE(dal25::GetCurrentTime(kCtx, *client).err);
  EXPECT_THAT(server.Requests("CurrentTime").back().header.Get("Cookie"),
              HasSubstr(m.KeptSession()->Key));
}

TEST(Manager, ClonesTicketsAndOtherCalls) {
  testing::MgmtServer server;
  Manager m(ClientOf(server));
  ASSERT_FALSE(m.Login(kCtx, kUser));

  auto [ticket, ticket_err] = m.AcquireCloneTicket(kCtx);
  ASSERT_FALSE(ticket_err) << ticket_err.Text();
  Manager clone(ClientOf(server));
  ASSERT_FALSE(clone.CloneSession(kCtx, ticket));
  ASSERT_NE(clone.KeptSession(), nullptr);
  EXPECT_EQ(clone.KeptSession()->UserName, "user");
  // A clone is a session of its own for the same user, so ending one by key leaves the other
  // alone.
  EXPECT_NE(clone.KeptSession()->Key, m.KeptSession()->Key);
  EXPECT_TRUE(clone.CloneSession(kCtx, ticket)) << "a ticket serves once";

  auto spec = std::make_shared<dal25::types::SessionManagerHttpServiceRequestSpec>();
  spec->Method = "httpGet";
  spec->Url = "https://127.0.0.1/folder";
  dal25::types::BaseSessionManagerServiceRequestSpec held;
  // The holder takes a type descriptor and a pointer to a value of that type. The value here is
  // itself a shared_ptr, hence the shared_ptr to a shared_ptr; the two types must agree.
  held.Set(
      base::reflect::TypeOf<std::shared_ptr<dal25::types::SessionManagerHttpServiceRequestSpec>>(),
      std::make_shared<std::shared_ptr<dal25::types::SessionManagerHttpServiceRequestSpec>>(spec));
  auto [generic, generic_err] = m.AcquireGenericServiceTicket(kCtx, held);
  ASSERT_FALSE(generic_err) << generic_err.Text();
  EXPECT_THAT(generic.Id, HasSubstr("cst-"));
  // The parameter is declared with the base type, so the element must name the concrete type for
  // the server to decode it. The namespace prefix before the colon is left open.
  EXPECT_THAT(server.Requests("AcquireGenericServiceTicket").back().body,
              HasSubstr(R"(:type="SessionManagerHttpServiceRequestSpec")"));

  auto [local, local_err] = m.AcquireLocalTicket(kCtx, "root");
  ASSERT_FALSE(local_err) << local_err.Text();
  EXPECT_EQ(local.UserName, "root");
  EXPECT_EQ(local.PasswordFilePath, "/var/run/tickets/root");

  // Unlike a login under the "_" setting, this call sends an empty locale as an empty element.
  ASSERT_FALSE(m.SetLocale(kCtx, ""));
  EXPECT_THAT(server.Requests("SetLocale").back().body, HasSubstr("<locale></locale>"));

  // The second CloneSession above failed and so left the first cloned session kept; its key still
  // names a live session to terminate.
  ASSERT_FALSE(m.TerminateSession(kCtx, {clone.KeptSession()->Key}));
  // Terminating from another manager does not clear what the clone keeps, so this check does send
  // a request.
  EXPECT_FALSE(clone.SessionIsActive(kCtx).value);
  EXPECT_EQ(m.Reference(),
            (dal25::types::ManagedObjectReference{"SessionManager", "SessionManager"}));
}

TEST(Manager, NoSessionManagerSendsNothing) {
  testing::MgmtServer server;
  testing::MgmtServiceContent content;
  content.with_session_manager = false;
  // Has to come before ClientOf, since the client takes its service content when it is created.
  server.SetServiceContent(content);
  Manager m(ClientOf(server));
  // Counted after the client exists, so that requests made while creating it are not charged to
  // the manager.
  const std::size_t sent = server.Requests().size();
  EXPECT_TRUE(m.Login(kCtx, kUser));
  EXPECT_TRUE(m.LoginByToken(kCtx));
  EXPECT_TRUE(m.LoginExtensionByCertificate(kCtx, "key"));
  EXPECT_TRUE(m.Logout(kCtx));
  EXPECT_TRUE(m.SetLocale(kCtx, "en"));
  EXPECT_TRUE(m.UserSession(kCtx).err);
  // Nothing is kept here either, but the result is an error and not a plain false: the missing
  // session manager is noticed before the kept session is looked at.
  EXPECT_TRUE(m.SessionIsActive(kCtx).err);
  EXPECT_TRUE(m.AcquireCloneTicket(kCtx).err);
  EXPECT_TRUE(m.AcquireLocalTicket(kCtx, "root").err);
  EXPECT_TRUE(m.CloneSession(kCtx, "t"));
  EXPECT_TRUE(m.TerminateSession(kCtx, {}));
  EXPECT_TRUE(m.AcquireGenericServiceTicket(kCtx, {}).err);
  // Twelve operations have failed by now and the total is unchanged, so each was refused before
  // reaching the client.
  EXPECT_EQ(server.Requests().size(), sent);
  EXPECT_EQ(m.Reference(), dal25::types::ManagedObjectReference{});
}

}  // namespace
}  // namespace peldor::torvane::session
