// The inventory's reads of a simulated fleet's estate file laid out on the stand-in management
// server, as the quick start and the benchmarks serve it: the service must find exactly the hosts
// and virtual machines the fleet serves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "slthelper/connection_test_util.h"
#include "slthelper/inventory_reads.h"
#include "testing/background.h"
#include "testing/mgmt_estate.h"
#include "testing/qbx_estate.h"
#include "testing/qbx_estate_inventory.h"
#include "testing/temp_dir.h"

namespace peldor::slthelper {
namespace {

using peldor::testing::kCtx;

class FleetInventoryTest : public ConnectionTest {};

TEST_F(FleetInventoryTest, ListsTheFleetsHostsWithTheirPortsAndVms) {
  testing::TempDir dir;
  testing::QbxEstate fleet({.hosts = 4, .host_counters = 2, .vm_counters = 2, .vms = 3, .seed = 5});
  testing::QbxHosts hosts;
  ASSERT_FALSE(fleet.ServeOn(hosts));
  ASSERT_FALSE(fleet.Write(dir.File("estate.json")));
  auto [estate, read_err] = testing::QbxEstate::Read(dir.File("estate.json"));
  ASSERT_FALSE(read_err) << read_err.Text();
  testing::MgmtEstate inventory(server.Inventory());
  testing::AddQbxEstate(inventory, estate);
  auto client = LoggedIn();

  auto [found, err] = GetHosts(kCtx, *client, *counters.telemetry);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(found.size(), 4u);
  std::vector<pcommon::RsrcId> vms;
  std::map<pcommon::RsrcId, Vm> expected;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const testing::QbxEstateHost& host = fleet.hosts()[i];
    EXPECT_EQ(found[i].IdValue, host.id);
    EXPECT_EQ(found[i].DNSName, "127.0.0.1");
    EXPECT_EQ(found[i].Port, std::to_string(hosts.Port(host.id)));
    EXPECT_EQ(found[i].IPs, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(found[i].AvailabilityAtQueryTime, HostAvailableAtQueryTime);
    for (const testing::QbxVm& vm : host.vms) {
      const pcommon::RsrcId id{pcommon::RsrcTypeVM, vm.id, "moid"};
      vms.push_back(id);
      expected[id] = {{pcommon::RsrcTypeHost, host.id, "moid"}, vm.instance_uuid};
    }
  }
  auto [placed, vms_err] = GetVmsInfo(kCtx, *client, *counters.telemetry, vms);
  ASSERT_FALSE(vms_err) << vms_err.Text();
  EXPECT_EQ(placed, expected);
}

}  // namespace
}  // namespace peldor::slthelper
