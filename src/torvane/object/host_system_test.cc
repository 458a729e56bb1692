// Hosts and their configuration managers against the stand-in management server: the resource
// pool through the host's parent, the management addresses, the manager lookups and the host
// tasks' requests.
#include "torvane/object/host_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_server.h"
#include "torvane/object/errors.h"
#include "torvane/object/host_config_manager.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MgmtRef;
using testing::MgmtValue;

using peldor::testing::kCtx;

// Names the host on the server's side. Host() below spells out the same kind and id for the
// client's side, and the two must stay equal, or the properties set under kHost would not be those
// the wrapper reads.
const MgmtRef kHost{"HostSystem", "host-1"};

class HostSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Inventory().Set(kHost, "name", MgmtValue::Text("esx-1.example.test"));
    client_ = property::LoggedInClient(server_);
  }

  HostSystem Host() const { return NewHostSystem(client_, {"HostSystem", "host-1"}); }

  // Declared before client_, so the client is destroyed first, while the server still exists.
  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
};

TEST_F(HostSystemTest, ResourcePoolThroughTheParent) {
  auto& inv = server_.Inventory();
  inv.Set({"ClusterComputeResource", "domain-c1"}, "resourcePool",
          MgmtValue::Ref({"ResourcePool", "resgroup-1"}));
  inv.Set({"ComputeResource", "domain-s2"}, "resourcePool",
          MgmtValue::Ref({"ResourcePool", "resgroup-2"}));
  // This compute resource and the folder get a name but no resourcePool: the first leads to the
  // error about a missing pool, the second is refused for its kind before any pool is read.
  inv.Set({"ComputeResource", "domain-s3"}, "name", MgmtValue::Text("no pool"));
  inv.Set({"Folder", "group-h4"}, "name", MgmtValue::Text("host"));
  // A non-empty want_error selects the failure path, and want_pool is then not looked at. The
  // error is matched as a substring, so the cases for a missing pool and a missing parent pin only
  // the reference that the message names.
  struct Case {
    MgmtRef parent;  // no parent for an empty kind
    const char* want_pool;
    const char* want_error;
  } cases[] = {
      {{"ClusterComputeResource", "domain-c1"}, "resgroup-1", ""},
      {{"ComputeResource", "domain-s2"}, "resgroup-2", ""},
      {{"Folder", "group-h4"}, "", "unknown host parent type: Folder"},
      {{"ComputeResource", "domain-s3"}, "", "ComputeResource:domain-s3"},
      {{"", ""}, "", "HostSystem:host-1"},
  };
  for (const Case& c : cases) {
    // Each round gives the same host another parent. The last case must unset the property
    // explicitly, or the host would keep domain-s3 from the round before.
    inv.Set(kHost, "parent", c.parent.kind.empty() ? MgmtValue::Unset() : MgmtValue::Ref(c.parent));
    auto [pool, err] = Host().ResourcePool(kCtx);
    if (*c.want_error != '\0') {
      ASSERT_TRUE(err) << c.parent.id;
      EXPECT_THAT(err.Text(), HasSubstr(c.want_error));
      continue;
    }
    ASSERT_FALSE(err) << err.Text();
    // The outer parentheses keep the macro from splitting the braced value at its comma.
    EXPECT_EQ(pool.Reference(), (types::ManagedObjectReference{"ResourcePool", c.want_pool}));
    // The pool is built from a reference the server returned, on the host's own client and without
    // a path.
    EXPECT_EQ(pool.Client(), client_);
    EXPECT_EQ(pool.InventoryPath, "");
  }
}

// A management-type net config with the candidates {key, address} and the selected keys.
std::string NetConfig(const char* nic_type, std::vector<std::pair<const char*, const char*>> vnics,
                      std::vector<const char*> selected) {
  std::string x = std::string("<VirtualNicManagerNetConfig><nicType>") + nic_type +
                  "</nicType><multiSelectAllowed>true</multiSelectAllowed>";
  for (const auto& [key, ip] : vnics) {
    // An empty address leaves out only the ipAddress element and keeps the ip element around it.
    // The candidate then has an Ip whose address is empty, which is a different case from having
    // no Ip at all.
    x += std::string("<candidateVnic><device>vmk</device><key>") + key +
         "</key><portgroup>Management</portgroup><spec><ip><dhcp>false</dhcp>" +
         (*ip != '\0' ? std::string("<ipAddress>") + ip + "</ipAddress>" : std::string()) +
         "</ip></spec></candidateVnic>";
  }
  // Selected keys are written as given, without a check against the candidates, so a case can
  // repeat a key or name one that does not exist.
  for (const char* key : selected) x += std::string("<selectedVnic>") + key + "</selectedVnic>";
  return x + "</VirtualNicManagerNetConfig>";
}

TEST_F(HostSystemTest, ManagementIPs) {
  // The first case selects k2 before k1, yet expects the address of k1 first, because candidates
  // set the order. It also expects "fe80::0:1" back as "fe80::1", the normalized form. A case may
  // join several net configs into one string, as the one for other NIC types does.
  struct Case {
    const char* name;
    std::string configs;
    std::vector<std::string> want;
  } cases[] = {
      {"candidates in order, then their selected keys",
       NetConfig("management", {{"k1", "10.0.0.1"}, {"k2", "fe80::0:1"}}, {"k2", "k1"}),
       {"10.0.0.1", "fe80::1"}},
      {"a key selected twice counts twice",
       NetConfig("management", {{"k1", "10.0.0.1"}}, {"k1", "k1"}),
       {"10.0.0.1", "10.0.0.1"}},
      {"a selected key without candidate adds nothing",
       NetConfig("management", {{"k1", "10.0.0.1"}}, {"k9"}),
       {}},
      {"another NIC type, in any case, adds nothing",
       NetConfig("Management", {{"k1", "10.0.0.1"}}, {"k1"}) +
           NetConfig("vmotion", {{"k2", "10.0.0.2"}}, {"k2"}),
       {}},
      {"empty and unparsable addresses are passed over",
       NetConfig("management", {{"k1", "not-an-ip"}, {"k2", ""}, {"k3", "10.0.0.3"}},
                 {"k1", "k2", "k3"}),
       {"10.0.0.3"}},
  };
  for (const Case& c : cases) {
    // The configs are the elements inside the array, so they are set raw under the array's type
    // name. Setting the property again replaces the value of the previous case.
    server_.Inventory().Set(kHost, "config.virtualNicManagerInfo.netConfig",
                            MgmtValue::Raw("ArrayOfVirtualNicManagerNetConfig", c.configs));
    auto [ips, err] = Host().ManagementIPs(kCtx);
    ASSERT_FALSE(err) << c.name << ": " << err.Text();
    EXPECT_EQ(ips, c.want) << c.name;
  }
  // A host that reports no configuration.
  server_.Inventory().Set(kHost, "config.virtualNicManagerInfo.netConfig", MgmtValue::Unset());
  // An unset property must give an empty list and no error, the same result as a configuration
  // that selects nothing.
  auto [none, err] = Host().ManagementIPs(kCtx);
  EXPECT_FALSE(err);
  EXPECT_TRUE(none.empty());
  // The last request must name the nested path itself, so no other property read may come between
  // the call and this check.
  EXPECT_THAT(server_.Requests("RetrieveProperties").back().body,
              HasSubstr("<pathSet>config.virtualNicManagerInfo.netConfig</pathSet>"));
}

TEST_F(HostSystemTest, ConfigManagerLookups) {
  auto& inv = server_.Inventory();
  // Pairs the property name below configManager with the call that should read it. The calls
  // return different wrapper types, so get reduces each to its reference and error, and one loop
  // can check them all.
  struct Member {
    const char* name;
    std::function<base::Result<types::ManagedObjectReference>(const HostConfigManager&)> get;
  };
  // Takes the reference even when the call failed; the loop checks the error before it looks at
  // the reference.
  auto ref = [](const auto& result) {
    return base::Result<types::ManagedObjectReference>{result.value.Reference(), result.err};
  };
  // The name is the server's property, not the method's: OptionManager reads "advancedOption". A
  // new lookup needs a row here to be covered by the loop.
  const Member members[] = {
      {"datastoreSystem", [&](const auto& m) { return ref(m.DatastoreSystem(kCtx)); }},
      {"networkSystem", [&](const auto& m) { return ref(m.NetworkSystem(kCtx)); }},
      {"firewallSystem", [&](const auto& m) { return ref(m.FirewallSystem(kCtx)); }},
      {"storageSystem", [&](const auto& m) { return ref(m.StorageSystem(kCtx)); }},
      {"virtualNicManager", [&](const auto& m) { return ref(m.VirtualNicManager(kCtx)); }},
      {"durvSystem", [&](const auto& m) { return ref(m.DurvSystem(kCtx)); }},
      {"durvInternalSystem", [&](const auto& m) { return ref(m.DurvInternalSystem(kCtx)); }},
      {"accountManager", [&](const auto& m) { return ref(m.AccountManager(kCtx)); }},
      {"advancedOption", [&](const auto& m) { return ref(m.OptionManager(kCtx)); }},
      {"serviceSystem", [&](const auto& m) { return ref(m.ServiceSystem(kCtx)); }},
      {"certificateManager", [&](const auto& m) { return ref(m.CertificateManager(kCtx)); }},
      {"dateTimeSystem", [&](const auto& m) { return ref(m.DateTimeSystem(kCtx)); }},
  };
  HostSystem host = Host();
  // The host gets a path so that the empty path expected of the configuration manager shows that
  // it was dropped, and not merely never set.
  host.SetInventoryPath("/dc1/host/cluster1/esx-1");
  const HostConfigManager m = host.ConfigManager();
  EXPECT_EQ(m.InventoryPath, "");
  EXPECT_EQ(m.Reference(), host.Reference());
  for (const Member& member : members) {
    const std::string path = std::string("configManager.") + member.name;
    // The id is derived from the property name, for example "networkSystem-1", so a lookup that
    // read a neighbouring property would return the wrong id. The kind "Manager" is the same for
    // each row and has to come back unchanged: the reference is taken as the server gives it.
    inv.Set(kHost, path, MgmtValue::Ref({"Manager", std::string(member.name) + "-1"}));
    auto [found, err] = member.get(m);
    ASSERT_FALSE(err) << member.name << ": " << err.Text();
    EXPECT_EQ(found, (types::ManagedObjectReference{"Manager", std::string(member.name) + "-1"}));
    EXPECT_THAT(server_.Requests("RetrieveProperties").back().body,
                HasSubstr("<pathSet>" + path + "</pathSet>"));
  }

  // This lookup and the one for certificates work because the loop above left their properties
  // set. Both results also carry the host they belong to, which has to be the same host, again
  // without a path.
  auto [nic, nic_err] = m.VirtualNicManager(kCtx);
  ASSERT_FALSE(nic_err);
  EXPECT_EQ(nic.Host.Reference(), host.Reference());
  EXPECT_EQ(nic.Host.InventoryPath, "");
  EXPECT_EQ(nic.InventoryPath, "");
  auto [certs, certs_err] = m.CertificateManager(kCtx);
  ASSERT_FALSE(certs_err);
  EXPECT_EQ(certs.Host.Reference(), host.Reference());

  // A missing member, or one that is no reference, is "nil"; a versioned one is not supported.
  inv.Set(kHost, "configManager.networkSystem", MgmtValue::Unset());
  // The message holds the host's reference and the full property path, so a change to either
  // format shows up here.
  EXPECT_EQ(m.NetworkSystem(kCtx).err.Text(),
            "HostSystem:host-1 configManager.networkSystem is nil");
  inv.Set(kHost, "configManager.firewallSystem", MgmtValue::Text("firewall-1"));
  EXPECT_EQ(m.FirewallSystem(kCtx).err.Text(),
            "HostSystem:host-1 configManager.firewallSystem is nil");
  inv.Set(kHost, "configManager.durvSystem", MgmtValue::Unset());
  // Callers can test for this case with Is, unlike the "nil" errors above, which are compared by
  // their text.
  EXPECT_TRUE(m.DurvSystem(kCtx).err.Is(ErrNotSupported));
  inv.Set(kHost, "configManager.certificateManager", MgmtValue::Unset());
  EXPECT_TRUE(m.CertificateManager(kCtx).err.Is(ErrNotSupported));

  // The account manager falls back to the service's, when it names one.
  inv.Set(kHost, "configManager.accountManager", MgmtValue::Unset());
  // At this point neither the host nor the service content names an account manager, so there is
  // nothing to fall back to. The content set below changes only the second half of that.
  EXPECT_TRUE(m.AccountManager(kCtx).err.Is(ErrNotSupported));
  testing::MgmtServiceContent content;
  content.account_manager = "ha-localacctmgr";
  server_.SetServiceContent(content);
  // A new client logs in after the content is set, and the lookup runs on it instead of client_.
  auto fallback_client = property::LoggedInClient(server_);
  auto [account, account_err] =
      NewHostSystem(fallback_client, host.Reference()).ConfigManager().AccountManager(kCtx);
  ASSERT_FALSE(account_err) << account_err.Text();
  // The host's own property is still unset, so this reference can only come from the service
  // content. That content supplied just the id; the kind HostLocalAccountManager is added on the
  // way.
  EXPECT_EQ(account.Reference(),
            (types::ManagedObjectReference{"HostLocalAccountManager", "ha-localacctmgr"}));
  EXPECT_EQ(account.Client(), fallback_client);
}

TEST_F(HostSystemTest, TaskRequests) {
  HostSystem host = Host();
  auto [disconnect, err] = host.Disconnect(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_FALSE(disconnect.Wait(kCtx));
  // The closing tag directly after _this shows that the request carries no further element. The
  // same pattern below shows that two absent specs write nothing.
  EXPECT_THAT(server_.Requests("DisconnectHost_Task").back().body,
              HasSubstr(R"(<_this type="HostSystem">host-1</_this></DisconnectHost_Task>)"));

  ASSERT_FALSE(host.Reconnect(kCtx, std::nullopt, std::nullopt).err);
  EXPECT_THAT(server_.Requests("ReconnectHost_Task").back().body,
              HasSubstr(R"(<_this type="HostSystem">host-1</_this></ReconnectHost_Task>)"));
  types::HostSystemReconnectSpec reconnect;
  reconnect.SyncState = true;
  // Only the second spec is given, so this also checks that it arrives under its own element name
  // and not as the connect spec.
  ASSERT_FALSE(host.Reconnect(kCtx, std::nullopt, reconnect).err);
  EXPECT_THAT(server_.Requests("ReconnectHost_Task").back().body,
              HasSubstr("<reconnectSpec><syncState>true</syncState></reconnectSpec>"));

  ASSERT_FALSE(host.EnterMaintenanceMode(kCtx, 30, false, std::nullopt).err);
  // The substring runs up to the closing tag and so checks two things: the false flag is written
  // out, and the absent maintenance spec leaves nothing behind it.
  EXPECT_THAT(server_.Requests("EnterMaintenanceMode_Task").back().body,
              HasSubstr("<timeout>30</timeout><evacuatePoweredOffVms>false</evacuatePoweredOffVms>"
                        "</EnterMaintenanceMode_Task>"));
  ASSERT_FALSE(host.ExitMaintenanceMode(kCtx, -1).err);
  // A negative timeout goes out unchanged; the wrapper neither rejects nor adjusts it.
  EXPECT_THAT(server_.Requests("ExitMaintenanceMode_Task").back().body,
              HasSubstr("<timeout>-1</timeout>"));
}

}  // namespace
}  // namespace peldor::torvane::object
