// The fixed inventory against stand-in hosts: one host served while another cannot be reached,
// its virtual machines read once and re-read on demand, tickets of the host's own object, the
// operations it does not provide, and a start without any working host.
#include "slthelper/fixed_inventory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "slthelper/connection_test_util.h"
#include "testing/background.h"
#include "testing/mgmt_estate.h"
#include "testing/mgmt_replies.h"

namespace peldor::slthelper {
namespace {

using ::testing::HasSubstr;

using peldor::testing::kCtx;
constexpr const char* kPassword = "host-s3cr3t";

// Builds the keys that the tests ask with and compare against. The third part is always "moid", as
// in the ids the inventory returns, so that whole maps can be compared with ==.
pcommon::RsrcId RefId(const pcommon::RsrcType& type, std::string id) {
  return {type, std::move(id), "moid"};
}

class FixedInventoryTest : public ConnectionTest {
 protected:
  std::shared_ptr<SLTInventoryHelper> Build(const std::map<std::string, std::string>& hosts) {
    auto [inv, err] = NewFixedInventoryWithRealHosts(hosts, {kPassword, server.Port()});
    EXPECT_FALSE(err) << err.Text();
    return inv;
  }

  // The log lines of `message`.
  static std::vector<std::string> LinesOf(const std::string& text, std::string_view message) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // The tabs on both sides make the whole message match, so a line that merely has the text
      // inside a longer message or a field is left out.
      if (line.find("\t" + std::string(message) + "\t") != std::string::npos) out.push_back(line);
    }
    return out;
  }

  static int Count(const std::string& text, std::string_view what) {
    int n = 0;
    // The search resumes one character after the last match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(FixedInventoryTest, ServesTheHostsThatWorkAndLeavesTheOthersOut) {
  testing::MgmtPlayHost(server, kPassword, {"vm-1", "vm-2"});
  // Both entries use the same port, so the address alone makes h2 fail. One failing entry must not
  // fail the build.
  auto inv = Build({{"h1", "127.0.0.1"}, {"h2", "127.0.0.2"}});
  ASSERT_NE(inv, nullptr);
  const std::string text = log.Text();
  EXPECT_EQ(Count(text, "Error creating host and client struct"), 1) << text;
  EXPECT_THAT(LineOf(text, "Error creating host and client struct"),
              HasSubstr("\"HostIP\": \"127.0.0.2\""));
  EXPECT_THAT(LineOf(text, "No. of VMs"),
              HasSubstr("\"HostID\": \"h1\", \"HostIP\": \"127.0.0.1\", \"NoOfVMs\": 2"));
  EXPECT_EQ(text.find(kPassword), std::string::npos) << "the password is never logged";
  ASSERT_FALSE(server.Requests("Login").empty());
  EXPECT_THAT(server.Requests("Login").front().body, HasSubstr("<userName>root</userName>"));

  auto [hosts, hosts_err] = inv->GetHosts(kCtx);
  ASSERT_FALSE(hosts_err);
  // Host's == compares every field, so this also checks that the datacenter stays empty, the boot
  // time 0 and the availability HostAvailabilityUndefined: a fixed host gets no values for them.
  Host expected;
  expected.IdValue = "h1";
  expected.DNSName = "127.0.0.1";
  expected.IPs = std::vector<std::string>{"127.0.0.1"};
  expected.Port = std::to_string(server.Port());
  EXPECT_EQ(hosts, std::vector<Host>{expected});
  auto [byId, id_err] = inv->GetHostByID(kCtx, "h1");
  ASSERT_FALSE(id_err);
  EXPECT_EQ(byId, expected);
  // A host left out at the start is answered like an id that was never listed.
  auto [unlisted, unlisted_err] = inv->GetHostByID(kCtx, "h2");
  EXPECT_FALSE(unlisted.has_value());
  EXPECT_EQ(unlisted_err.Text(), "Provided idValue does not exist");

  // The unknown vm-404 is missing from the result and causes no error, so a caller has to compare
  // the keys with what it asked for.
  auto [vms, vms_err] =
      inv->GetVmsInfo(kCtx, {RefId(pcommon::RsrcTypeVM, "vm-1"), RefId(pcommon::RsrcTypeVM, "vm-2"),
                             RefId(pcommon::RsrcTypeVM, "vm-404")});
  ASSERT_FALSE(vms_err);
  EXPECT_EQ(
      vms,
      (std::map<pcommon::RsrcId, Vm>{
          {RefId(pcommon::RsrcTypeVM, "vm-1"), {RefId(pcommon::RsrcTypeHost, "h1"), "uuid-vm-1"}},
          {RefId(pcommon::RsrcTypeVM, "vm-2"), {RefId(pcommon::RsrcTypeHost, "h1"), "uuid-vm-2"}},
      }));

  // A machine made later is listed by a fresh read of the host, but not found by GetVmsInfo.
  testing::MgmtPlayHost(server, kPassword, {"vm-1", "vm-2", "vm-3"});
  // h2 has no connection to read from. It is skipped without an error and gets no key in the
  // result, unlike a served host without machines, which gets an empty set.
  auto [ofHosts, of_err] = inv->GetVmsOfHosts(
      kCtx, {RefId(pcommon::RsrcTypeHost, "h1"), RefId(pcommon::RsrcTypeHost, "h2")});
  ASSERT_FALSE(of_err) << of_err.Text();
  EXPECT_EQ(ofHosts, (std::map<pcommon::RsrcId, pcommon::RsrcIdSet>{
                         {RefId(pcommon::RsrcTypeHost, "h1"),
                          {RefId(pcommon::RsrcTypeVM, "vm-1"), RefId(pcommon::RsrcTypeVM, "vm-2"),
                           RefId(pcommon::RsrcTypeVM, "vm-3")}}}));
  // The fresh read above did not update the machines stored at the start, so vm-3 stays unknown
  // here.
  EXPECT_TRUE(inv->GetVmsInfo(kCtx, {RefId(pcommon::RsrcTypeVM, "vm-3")}).value.empty());

  // One logout request is expected because h1 alone has a session; h2 never got one.
  inv->SltLogout(kCtx);
  EXPECT_EQ(server.Requests("Logout").size(), 1u);
  EXPECT_NE(LineOf(log.Text(), "Successfully logged out from SLT"), "");
}

// An entry whose address would change the endpoint's URL fails as a host that cannot be logged
// in to, before anything is sent: its address never reaches a URL or a name look-up, so it cannot
// name another host, port or path.
TEST_F(FixedInventoryTest, EntriesThatWouldChangeTheUrlAreLeftOutBeforeAnythingIsSent) {
  testing::MgmtPlayHost(server, kPassword, {"vm-1"});
  // Used in the "port" entry, to show that an address carrying its own port is refused even when
  // the port is the right one.
  const std::string port = std::to_string(server.Port());
  // The ids become map keys and must differ from each other and from "h1": emplace drops a
  // repeated key, and the count of error lines would then fall short of the size of this table.
  const struct {
    std::string id;
    std::string address;
    std::string error;
  } unusable[] = {
      {"empty", "", "the address is empty"},
      {"numbers", "999.999.999.999",
       "\"999.999.999.999\" is neither an IP address nor a host name"},
      {"port", "127.0.0.2:" + port,
       "\"127.0.0.2:" + port + "\" is neither an IP address nor a host name"},
      {"path", "127.0.0.2/sdk", "\"127.0.0.2/sdk\" is neither an IP address nor a host name"},
      {"query", "127.0.0.2?x", "\"127.0.0.2?x\" is neither an IP address nor a host name"},
      {"fragment", "127.0.0.2#x", "\"127.0.0.2#x\" is neither an IP address nor a host name"},
      {"percent", "127.0.0.2%2e", "\"127.0.0.2%2e\" is neither an IP address nor a host name"},
      {"zone", "::1%lo", "\"::1%lo\" is neither an IP address nor a host name"},
      {"user", "root@127.0.0.2", "\"root@127.0.0.2\" is neither an IP address nor a host name"},
      {"brackets", "[::1]", "\"[::1]\" is neither an IP address nor a host name"},
      {"space", "localhost x", "\"localhost x\" is neither an IP address nor a host name"},
  };
  std::map<std::string, std::string> hosts = {{"h1", "127.0.0.1"}};
  for (const auto& u : unusable) hosts.emplace(u.id, u.address);
  // The build succeeds although all entries but h1 are refused.
  auto inv = Build(hosts);
  ASSERT_NE(inv, nullptr);

  const std::string text = log.Text();
  EXPECT_EQ(LinesOf(text, "Error creating host and client struct").size(), std::size(unusable));
  // The log writes the error as a quoted JSON string, so each quote inside it appears with a
  // backslash: "[::1]" with its quotes becomes \"[::1]\". Quotes are the only characters in these
  // errors that need it.
  auto quoted = [](const std::string& s) {
    std::string out;
    for (char c : s) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out;
  };
  for (const auto& u : unusable) {
    // The address and its error are matched as neighbouring fields, up to the closing brace, so an
    // error logged for the wrong address or with text added to it does not pass.
    const std::string fields =
        "\"HostIP\": \"" + u.address + "\", \"error\": \"" + quoted(u.error) + "\"}";
    EXPECT_THAT(LinesOf(text, "Error creating host and client struct"),
                ::testing::Contains(HasSubstr(fields)))
        << u.address;
  }
  // Only the good host was logged in to, once.
  EXPECT_EQ(server.Requests("Login").size(), 1u);
  auto [served, err] = inv->GetHosts(kCtx);
  ASSERT_FALSE(err);
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served.front().IdValue, "h1");
}

// The map's entries are id:address, the empty id among them: its host is served under it.
TEST_F(FixedInventoryTest, AHostListedUnderTheEmptyIdIsServedUnderIt) {
  testing::MgmtPlayHost(server, kPassword, {"vm-1"});
  // The empty string is an ordinary key of the map here and must not be taken for "no id".
  auto inv = Build({{"", "127.0.0.1"}});
  ASSERT_NE(inv, nullptr);
  const std::string text = log.Text();
  EXPECT_EQ(Count(text, "Error creating host and client struct"), 0) << text;
  EXPECT_THAT(LineOf(text, "No. of VMs"),
              HasSubstr("\"HostID\": \"\", \"HostIP\": \"127.0.0.1\", \"NoOfVMs\": 1"));

  auto [hosts, hosts_err] = inv->GetHosts(kCtx);
  ASSERT_FALSE(hosts_err);
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts.front().IdValue, "");
  EXPECT_EQ(hosts.front().DNSName, "127.0.0.1");
  auto [byId, id_err] = inv->GetHostByID(kCtx, "");
  ASSERT_FALSE(id_err) << id_err.Text();
  ASSERT_TRUE(byId.has_value());
  EXPECT_EQ(*byId, hosts.front());

  // Serves both as the HostId expected in the machine's record and as the host asked about, so the
  // empty id has to survive in both directions.
  const pcommon::RsrcId host = RefId(pcommon::RsrcTypeHost, "");
  auto [vms, vms_err] = inv->GetVmsInfo(kCtx, {RefId(pcommon::RsrcTypeVM, "vm-1")});
  ASSERT_FALSE(vms_err);
  EXPECT_EQ(
      vms,
      (std::map<pcommon::RsrcId, Vm>{{RefId(pcommon::RsrcTypeVM, "vm-1"), {host, "uuid-vm-1"}}}));
  auto [ofHosts, of_err] = inv->GetVmsOfHosts(kCtx, {host});
  ASSERT_FALSE(of_err) << of_err.Text();
  EXPECT_EQ(ofHosts, (std::map<pcommon::RsrcId, pcommon::RsrcIdSet>{
                         {host, {RefId(pcommon::RsrcTypeVM, "vm-1")}}}));
  // The first argument is the listed id, empty on purpose; the host is found by it and the ticket
  // is still acquired.
  auto [ticket, ticket_err] = inv->GetHostAuthInfo(kCtx, "", "", "");
  ASSERT_FALSE(ticket_err) << ticket_err.Text();
  EXPECT_EQ(ticket, "lifecycle-ticket-ha-host");
}

// The id picks the connection. The host name and role passed along have no effect on the ticket,
// which is for the object "ha-host" on that connection.
TEST_F(FixedInventoryTest, TicketsAreForTheHostsOwnObject) {
  testing::MgmtPlayHost(server, kPassword, {"vm-1"});
  auto inv = Build({{"h1", "127.0.0.1"}});
  ASSERT_NE(inv, nullptr);
  auto [ticket, err] = inv->GetHostAuthInfo(kCtx, "h1", "ignored.example.test", "ignored-role");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(ticket, "lifecycle-ticket-ha-host");
  EXPECT_THAT(server.Requests("AcquireLifecycleDwixTicket").back().body,
              HasSubstr(R"(<_this type="HostSystem">ha-host</_this>)"));

  // An id that is not listed gives an error naming it, so the caller can tell which host was
  // meant.
  auto [none, unlisted_err] = inv->GetHostAuthInfo(kCtx, "h9", "", "");
  ASSERT_TRUE(unlisted_err);
  EXPECT_THAT(unlisted_err.Text(), HasSubstr("h9"));

  // Injected after the successful ticket, so the fault hits the next request and not the one
  // checked above.
  server.Inject("AcquireLifecycleDwixTicket", testing::MgmtFault("no tickets", "InvalidArgument"));
  auto [failed, failed_err] = inv->GetHostAuthInfo(kCtx, "h1", "", "");
  ASSERT_TRUE(failed_err);
  EXPECT_EQ(failed, "");
  // No host name was passed in this call, so the "hostname" field shows that the listed id is what
  // gets logged.
  EXPECT_THAT(LineOf(log.Text(), "Failed to acquire LifecycleDwixTicket"),
              HasSubstr("\"hostname\": \"h1\""));
  // The log by now covers a successful ticket as well as a failed one, so a ticket written on
  // success would be found.
  EXPECT_EQ(log.Text().find("lifecycle-ticket-"), std::string::npos) << "tickets are never logged";
}

// A host without machines is still a working host: it is served, and the lack of machines is only
// logged.
TEST_F(FixedInventoryTest, WhatAFixedListCannotAnswer) {
  testing::MgmtPlayHost(server, kPassword, {});
  auto inv = Build({{"h1", "127.0.0.1"}});
  ASSERT_NE(inv, nullptr);
  EXPECT_THAT(LineOf(log.Text(), "No VMs found"),
              HasSubstr("\"HostID\": \"h1\", \"HostIP\": \"127.0.0.1\""));
  // The host has a key with an empty set, which tells "no machines" from "host not served".
  auto [ofHosts, of_err] = inv->GetVmsOfHosts(kCtx, {RefId(pcommon::RsrcTypeHost, "h1")});
  ASSERT_FALSE(of_err);
  EXPECT_EQ(
      ofHosts,
      (std::map<pcommon::RsrcId, pcommon::RsrcIdSet>{{RefId(pcommon::RsrcTypeHost, "h1"), {}}}));

  const std::string notImplemented = "Error: Not implemented";
  EXPECT_EQ(inv->GetHostByIP(kCtx, "127.0.0.1").err.Text(), notImplemented);
  EXPECT_EQ(inv->GetHostByDNS(kCtx, "localhost").err.Text(), notImplemented);
  EXPECT_EQ(inv->GetHostUptime(kCtx, "h1").err.Text(), notImplemented);
  EXPECT_EQ(inv->IsHostAvailable(kCtx, "h1").err.Text(), notImplemented);
  // These two return plain strings and cannot report an error, so they answer with a fixed text
  // and an empty one.
  EXPECT_EQ(inv->GetSltUUID(kCtx), "slt_guid");
  EXPECT_EQ(inv->GetSLTSessionCookie(), "");
  // Switches are the exception among the unsupported reads: the answer is an empty map without an
  // error, so a caller goes on as if none were found.
  auto [dvss, dvs_err] = inv->GetDvssInfo(kCtx, {RefId(pcommon::RsrcTypeDVS, "dvs-1")});
  EXPECT_FALSE(dvs_err);
  EXPECT_TRUE(dvss.empty());

  // The fault comes after the build, so it hits the fresh read of GetVmsOfHosts. A listed host
  // that fails to answer makes the whole call fail, whereas an unlisted one is skipped.
  server.Inject("RetrieveProperties", testing::MgmtFault("host busy", "InvalidArgument"));
  EXPECT_THAT(inv->GetVmsOfHosts(kCtx, {RefId(pcommon::RsrcTypeHost, "h1")}).err.Text(),
              HasSubstr("host busy"));
}

TEST_F(FixedInventoryTest, WithoutAWorkingHostThereIsNoInventory) {
  // The host is reachable but expects a different password, so the login itself is what fails.
  testing::MgmtPlayHost(server, "another password", {});
  // Called directly because Build records any error as a test failure.
  auto [inv, err] =
      NewFixedInventoryWithRealHosts({{"h1", "127.0.0.1"}}, {kPassword, server.Port()});
  EXPECT_EQ(inv, nullptr);
  // The returned error is the general one; the cause for each host is found only in the log.
  EXPECT_EQ(err.Text(), "No real host in the fixed inventory");
  EXPECT_THAT(LineOf(log.Text(), "Error creating host and client struct"),
              HasSubstr("\"HostIP\": \"127.0.0.1\""));
}

}  // namespace
}  // namespace peldor::slthelper
