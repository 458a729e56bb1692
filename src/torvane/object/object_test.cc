// The reached managed-object wrappers against the stand-in management server: typed wrappers by
// kind, searches by address and DNS name, property reads and option queries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "testing/background.h"
#include "testing/mgmt_inventory.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/object/option_manager.h"
#include "torvane/object/search_index.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {
namespace {

using ::testing::HasSubstr;
using testing::MgmtValue;
using ::testing::Not;

using peldor::testing::kCtx;

TEST(NewReference, WrapperPerKind) {
  auto client = std::make_shared<dal25::Client>();
  const char* plain[] = {"Folder",
                         "Datacenter",
                         "VirtualMachine",
                         "ComputeResource",
                         "ClusterComputeResource",
                         "HostSystem",
                         "Network",
                         "OpaqueNetwork",
                         "ResourcePool",
                         "DistributedVirtualSwitch",
                         "DistributedVirtualPortgroup",
                         "Datastore"};
  for (const char* kind : plain) {
    types::ManagedObjectReference e{kind, "obj-1"};
    auto [ref, err] = NewReference(client, e);
    ASSERT_FALSE(err) << kind;
    EXPECT_EQ(ReferenceOf(ref), e);
    std::visit(
        [&](const auto& w) {
          using W = std::decay_t<decltype(w)>;
          if constexpr (std::is_base_of_v<Common, W>) {
            EXPECT_EQ(w.Client(), client);
            EXPECT_EQ(w.InventoryPath, "");
          } else {
            ADD_FAILURE() << kind << " made a holding wrapper";
          }
        },
        ref);
  }
  EXPECT_TRUE(std::holds_alternative<HostSystem>(NewReference(client, {"HostSystem", "h"}).value));
  EXPECT_TRUE(std::holds_alternative<Datastore>(NewReference(client, {"Datastore", "d"}).value));

  auto pod = NewReference(client, {"StoragePod", "group-p1"}).value;
  ASSERT_TRUE(std::holds_alternative<StoragePod>(pod));
  EXPECT_EQ(std::get<StoragePod>(pod).Folder.Reference().Value, "group-p1");
  auto app = NewReference(client, {"VirtualApp", "resgroup-v1"}).value;
  ASSERT_TRUE(std::holds_alternative<VirtualApp>(app));
  EXPECT_EQ(std::get<VirtualApp>(app).ResourcePool.Reference().Value, "resgroup-v1");
  auto dvs = NewReference(client, {"TuvoraDistributedVirtualSwitch", "dvs-1"}).value;
  ASSERT_TRUE(std::holds_alternative<TuvoraDistributedVirtualSwitch>(dvs));
  EXPECT_EQ(std::get<TuvoraDistributedVirtualSwitch>(dvs).DistributedVirtualSwitch.Client(),
            client);

  auto [none, err] = NewReference(client, {"SearchIndex", "SearchIndex"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "Unknown managed entity: SearchIndex");
}

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& inv = server_.Inventory();
    inv.Set({"HostSystem", "host-1"}, "name", MgmtValue::Text("10.0.0.5"));
    inv.Set({"HostSystem", "host-1"}, "summary",
            MgmtValue::Raw("HostListSummary",
                           "<config><name>10.0.0.5</name><port>443</port></config>"
                           "<overallStatus>green</overallStatus>"));
    inv.Set({"HostSystem", "host-2"}, "name", MgmtValue::Text("esx-2.example.test"));
    inv.Set({"VirtualMachine", "vm-1"}, "guest.ipAddress", MgmtValue::Text("10.0.1.7"));
    client_ = property::LoggedInClient(server_);
  }

  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
};

TEST_F(ObjectTest, SearchesByAddressAndName) {
  SearchIndex si = NewSearchIndex(client_);
  Datacenter dc(client_, {"Datacenter", "datacenter-2"});

  auto [none, none_err] = si.FindByIp(kCtx, nullptr, "10.9.9.9", false);
  EXPECT_FALSE(none_err);
  EXPECT_FALSE(none.has_value());
  EXPECT_THAT(server_.Requests("FindByIp").back().body, Not(HasSubstr("<datacenter")));

  auto [host, host_err] = si.FindByIp(kCtx, &dc, "10.0.0.5", false);
  ASSERT_FALSE(host_err) << host_err.Text();
  ASSERT_TRUE(host.has_value() && std::holds_alternative<HostSystem>(*host));
  EXPECT_EQ(std::get<HostSystem>(*host).Client(), client_);
  EXPECT_EQ(ReferenceOf(*host), (types::ManagedObjectReference{"HostSystem", "host-1"}));
  EXPECT_THAT(server_.Requests("FindByIp").back().body,
              HasSubstr(R"(<_this type="SearchIndex">SearchIndex</_this>)"
                        R"(<datacenter type="Datacenter">datacenter-2</datacenter>)"
                        "<ip>10.0.0.5</ip><vmSearch>false</vmSearch>"));

  // Bound to the index and called later, as a function value.
  std::function<base::Result<std::optional<Reference>>(const base::Context&, const Datacenter*,
                                                       const std::string&, bool)>
      find = std::bind_front(&SearchIndex::FindByIp, si);
  auto [vm, vm_err] = find(kCtx, nullptr, "10.0.1.7", true);
  ASSERT_FALSE(vm_err);
  ASSERT_TRUE(vm.has_value() && std::holds_alternative<VirtualMachine>(*vm));

  auto [by_name, name_err] = si.FindByDnsName(kCtx, &dc, "esx-2.example.test", false);
  ASSERT_FALSE(name_err);
  EXPECT_EQ(ReferenceOf(*by_name).Value, "host-2");
  EXPECT_THAT(server_.Requests("FindByDnsName").back().body,
              HasSubstr("<datacenter type=\"Datacenter\">datacenter-2</datacenter>"
                        "<dnsName>esx-2.example.test</dnsName>"));
  auto [missing, missing_err] = si.FindByDnsName(kCtx, nullptr, "nowhere.test", false);
  EXPECT_FALSE(missing_err);
  EXPECT_FALSE(missing.has_value());
  EXPECT_THAT(server_.Requests("FindByDnsName").back().body, Not(HasSubstr("<datacenter")));

  server_.Inject("FindByIp",
                 {200,
                  {},
                  testing::ResponseEnvelope("<FindByIpResponse xmlns=\"urn:dal25\"><returnval "
                                            "type=\"SearchIndex\">SearchIndex</returnval>"
                                            "</FindByIpResponse>")});
  auto [odd, odd_err] = si.FindByIp(kCtx, nullptr, "10.0.0.5", false);
  ASSERT_TRUE(odd_err);
  EXPECT_EQ(odd_err.Text(), "Unknown managed entity: SearchIndex");
  EXPECT_FALSE(odd.has_value());
}

TEST_F(ObjectTest, PropertiesOfTheGivenObject) {
  // The wrapper's own reference is not what is read.
  HostSystem other(client_, {"HostSystem", "host-2"});
  const types::ManagedObjectReference host1{"HostSystem", "host-1"};

  dal25::mo::HostSystem record;
  ASSERT_FALSE(other.Properties(kCtx, host1, {"name", "summary"}, &record));
  EXPECT_EQ(record.Name, "10.0.0.5");
  ASSERT_TRUE(record.Summary.Config.has_value());
  EXPECT_EQ(record.Summary.Config->Port, 443);
  EXPECT_THAT(server_.Requests("RetrieveProperties").back().body,
              HasSubstr("<pathSet>name</pathSet><pathSet>summary</pathSet>"));

  std::vector<types::ObjectContent> raw;
  ASSERT_FALSE(other.Properties(kCtx, host1, {}, &raw));
  EXPECT_THAT(server_.Requests("RetrieveProperties").back().body,
              HasSubstr("<propSet><type>HostSystem</type><all>true</all></propSet>"));
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_EQ(raw[0].Obj, host1);
  ASSERT_EQ(raw[0].PropSet.size(), 2u);
  EXPECT_EQ(raw[0].PropSet[1].Name, "summary");
  EXPECT_EQ(raw[0].PropSet[1].Val.type()->name, "HostListSummary");
}

TEST_F(ObjectTest, OptionQueries) {
  server_.SetOption("config.harnel.sso.sts.uri", MgmtValue::Text("https://127.0.0.1/sts"));
  server_.SetOption("config.harnel.sso.admin.uri", MgmtValue::Text("https://127.0.0.1/admin"));
  OptionManager om(client_, {"OptionManager", "VpxSettings"});

  auto [one, err] = om.Query(kCtx, "config.harnel.sso.sts.uri");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(one.size(), 1u);
  const auto* option = dal25::types::PartOf<types::OptionValue>(one[0]);
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->Key, "config.harnel.sso.sts.uri");
  EXPECT_EQ(*static_cast<const std::string*>(option->Value.value()), "https://127.0.0.1/sts");
  EXPECT_THAT(server_.Requests("QueryOptions").back().body,
              HasSubstr("<name>config.harnel.sso.sts.uri</name>"));

  auto [all, all_err] = om.Query(kCtx, "");
  ASSERT_FALSE(all_err);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_THAT(server_.Requests("QueryOptions").back().body, Not(HasSubstr("<name>")));

  auto [none, none_err] = om.Query(kCtx, "config.unknown");
  EXPECT_FALSE(none_err);
  EXPECT_TRUE(none.empty());

  server_.Inject("QueryOptions", testing::MgmtServer::NotAuthenticatedFault());
  EXPECT_TRUE(om.Query(kCtx, "").err);
}

}  // namespace
}  // namespace peldor::torvane::object
