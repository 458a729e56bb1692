// The inventory's reads against an estate on the stand-in management server: two datacenters,
// nested folders, a cluster and stand-alone hosts, hosts of every kind of state and version,
// virtual machines with and without host, and a switch.
#include "slthelper/inventory_reads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "slthelper/connection_test_util.h"
#include "slthelper/mo_reads.h"
#include "testing/background.h"
#include "testing/mgmt_estate.h"
#include "testing/mgmt_replies.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/held.h"

namespace peldor::slthelper {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MgmtHost;
using testing::MgmtRef;

using peldor::testing::kCtx;

// Builds the ids with the same scheme "moid" that the reads produce, since the scheme is part of
// an id and the expected maps compare whole ids.
pcommon::RsrcId Id(const pcommon::RsrcType& type, std::string id) {
  return {type, std::move(id), "moid"};
}

// Gives each test its own estate, server, log and counters, so the counts a test expects start
// from zero. The hosts are chosen so that each differs from an ordinary one in the state, version,
// address or place that some test looks at.
class InventoryReadsTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    testing::MgmtEstate estate(server.Inventory());
    // The first datacenter sits two folders deep and the second directly under the root, so the
    // list is complete only if the search goes down through nested folders.
    MgmtRef nested =
        estate.AddFolder(estate.AddFolder(estate.Root(), "group-f1", "east"), "group-f2", "rack");
    auto [dc1, hosts1] = estate.AddDatacenter(nested, "datacenter-1", "dc-east");
    auto [dc2, hosts2] = estate.AddDatacenter(estate.Root(), "datacenter-2", "dc-west");

    MgmtRef cluster = estate.AddCluster(hosts1, "domain-c1", "cluster");
    host1_ = estate.AddHost(cluster, {.id = "host-1",
                                      .name = "esx-1.example.test",
                                      .management = {{"10.0.0.1", "10.0.0.9"}, {"10.0.1.1"}},
                                      .others = {{"vmotion", {"10.9.9.9"}}},
                                      .boot_time = "2024-05-01T12:00:00Z",
                                      .port = 902});
    // In maintenance but connected and powered on: the host list marks it as temporarily
    // unavailable, while IsHostAvailable still answers true.
    estate.AddHost(cluster, {.id = "host-2",
                             .name = "esx-2.example.test",
                             .in_maintenance = true,
                             .management = {{"10.0.0.2"}},
                             .boot_time = "2024-05-01T12:00:00Z"});
    // The empty management address must lead to no address list at all, not to a list with an
    // empty string.
    host3_ = estate.AddHost(cluster, {.id = "host-3",
                                      .name = "esx-3.example.test",
                                      .power_state = "poweredOff",
                                      .management = {{""}}});
    MgmtRef standalone =
        estate.AddComputeResource(estate.AddFolder(hosts1, "group-h3", "edge"), "domain-s1", "s1");
    // Version "10.0.1" would sort before "7.0" as text, so accepting it shows that versions are
    // compared as numbers. The missing port is expected as "0".
    estate.AddHost(standalone, {.id = "host-4",
                                .name = "esx-4.example.test",
                                .version = "10.0.1",
                                .connection_state = "disconnected",
                                .port = std::nullopt});

    MgmtRef west = estate.AddComputeResource(hosts2, "domain-s2", "west");
    // Three version cases: 6.7.0 is too old, the two-part "7.0" is accepted, and a host that gives
    // no version counts as unsupported.
    estate.AddHost(west, {.id = "host-5", .name = "esx-5.example.test", .version = "6.7.0"});
    estate.AddHost(west, {.id = "host-6", .name = "esx-6.example.test", .version = "7.0"});
    estate.AddHost(west, {.id = "host-7", .name = "esx-7.example.test", .version = std::nullopt});

    // This host hangs under the root without a datacenter above it. GetHosts cannot reach it, and
    // a read by identifier must answer none.
    MgmtRef stray = estate.AddComputeResource(estate.Root(), "domain-s9", "stray");
    estate.AddHost(stray, {.id = "host-9", .name = "esx-9.example.test"});

    // The three machines step down in what they carry: host and UUID, host only, neither.
    estate.AddVm("vm-1", host1_, "uuid-1");
    estate.AddVm("vm-2", host1_, std::nullopt);
    estate.AddVm("vm-3", std::nullopt, std::nullopt);
    // host-3 is put before host-1, so an answer sorted by identifier would be told apart from one
    // in the server's order.
    estate.AddSwitch(estate.Root(), "dvs-1", "50 1a", {host3_, host1_});
    estate.AddSwitch(estate.Root(), "dvs-2", "50 2b", {});

    client_ = LoggedIn();
  }

  // Counts the property requests seen so far, so a test can tell how often a read asked the
  // server.
  std::size_t Retrievals() const { return server.Requests("RetrieveProperties").size(); }

  std::shared_ptr<dalClient> client_;
  MgmtRef host1_, host3_;
};

TEST_F(InventoryReadsTest, GetHostsListsEverySupportedHostOfEveryDatacenterInOrder) {
  auto [hosts, err] = GetHosts(kCtx, *client_, *counters.telemetry);
  ASSERT_FALSE(err) << err.Text();
  std::vector<std::string> ids;
  // Joining the host and its datacenter lets one comparison check the order, the selection and the
  // placement. host-5 and host-7 are missing for their versions, host-9 for its place.
  for (const Host& h : hosts) ids.push_back(h.IdValue + "@" + h.DatacenterId);
  EXPECT_THAT(ids, ElementsAre("host-1@datacenter-1", "host-2@datacenter-1", "host-3@datacenter-1",
                               "host-4@datacenter-1", "host-6@datacenter-2"));

  const Host& h1 = hosts[0];
  EXPECT_EQ(h1.DNSName, "esx-1.example.test");
  EXPECT_EQ(h1.IPs, (std::vector<std::string>{"10.0.0.1", "10.0.1.1"}));
  EXPECT_EQ(h1.Port, "902");
  // 2024-05-01T12:00:00Z in Unix seconds.
  EXPECT_EQ(h1.BootTimeStamp, 1714564800);
  EXPECT_EQ(h1.AvailabilityAtQueryTime, HostAvailableAtQueryTime);

  struct Expect {
    // A position in the answer, not a host number: since host-5 is left out, position 4 is host-6.
    std::size_t at;
    std::optional<std::vector<std::string>> ips;
    std::string port;
    std::int64_t boot;
    HostAvailabilityAtQueryTime availability;
  };
  // host-2 is unavailable for its maintenance mode, host-3 for its power state and host-4 for its
  // connection. host-6 has none of these and is available, although it gives no address and no
  // boot time.
  const Expect cases[] = {
      {1, std::vector<std::string>{"10.0.0.2"}, "443", 1714564800,
       HostTemporarilyUnavailableAtQueryTime},
      {2, std::nullopt, "443", -1, HostTemporarilyUnavailableAtQueryTime},
      {3, std::nullopt, "0", -1, HostTemporarilyUnavailableAtQueryTime},
      {4, std::nullopt, "443", -1, HostAvailableAtQueryTime},
  };
  for (const Expect& c : cases) {
    const Host& h = hosts[c.at];
    EXPECT_EQ(h.IPs, c.ips) << h.IdValue;
    EXPECT_EQ(h.Port, c.port) << h.IdValue;
    EXPECT_EQ(h.BootTimeStamp, c.boot) << h.IdValue;
    EXPECT_EQ(h.AvailabilityAtQueryTime, c.availability) << h.IdValue;
  }

  // The two are host-5 and host-7.
  EXPECT_EQ(counters.unsupported->value(), 2);
  EXPECT_THAT(LineOf(log.Text(), "Unsupported host"), HasSubstr("\"HostName\": \"esx-5"));
  EXPECT_NE(log.Text().find("\"HostName\": \"esx-7.example.test\""), std::string::npos);
  EXPECT_NE(LineOf(log.Text(), "Fetching all hosts..."), "");
  EXPECT_EQ(Retrievals(), 3u) << "one request for the datacenters and one per datacenter";
  EXPECT_EQ(counters.getHosts->value(), 0);
}

TEST_F(InventoryReadsTest, AFailureInTheSecondDatacenterFailsTheWholeList) {
  // Only the request that names datacenter-2 fails, so the hosts of datacenter-1 have already been
  // collected when the error comes and must be dropped.
  server.InjectWhen("RetrieveProperties", ">datacenter-2<",
                    testing::MgmtFault("the datacenter is busy", "InvalidArgument"));
  auto [hosts, err] = GetHosts(kCtx, *client_, *counters.telemetry);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Text(), HasSubstr("the datacenter is busy"));
  EXPECT_TRUE(hosts.empty());
  EXPECT_EQ(counters.getHosts->value(), 1);
  // The datacenter list, the first datacenter and the failed second one; the fault is not tried
  // again.
  EXPECT_EQ(Retrievals(), 3u);
  EXPECT_THAT(LineOf(log.Text(), "Could not retrieve properties"), HasSubstr("datacenter is busy"));

  // With the condition gone, the very first request fails. This covers the other error exit of
  // GetHosts, which must count as well and brings the counter to 2.
  server.ClearInjections();
  server.Inject("RetrieveProperties", testing::MgmtFault("down", "InvalidArgument"));
  EXPECT_TRUE(GetHosts(kCtx, *client_, *counters.telemetry).err);
  EXPECT_EQ(counters.getHosts->value(), 2);
}

TEST_F(InventoryReadsTest, SingleHostsCarryTheirDatacenterOrAreNone) {
  // The datacenter is not part of the search result, so finding datacenter-2 here shows that the
  // lookup from the host upwards works.
  auto [byName, name_err] = GetHostByDNS(kCtx, *client_, *counters.telemetry, "esx-6.example.test");
  ASSERT_FALSE(name_err) << name_err.Text();
  ASSERT_TRUE(byName.has_value());
  EXPECT_EQ(byName->IdValue, "host-6");
  EXPECT_EQ(byName->DatacenterId, "datacenter-2");
  EXPECT_NE(LineOf(log.Text(), "Searching host with DnsName esx-6.example.test"), "");

  auto [byId, id_err] = GetHostByID(kCtx, *client_, *counters.telemetry, "host-1");
  ASSERT_FALSE(id_err) << id_err.Text();
  ASSERT_TRUE(byId.has_value());
  EXPECT_EQ(byId->DatacenterId, "datacenter-1");
  EXPECT_EQ(byId->IPs, (std::vector<std::string>{"10.0.0.1", "10.0.1.1"}));

  // An address the index does not know is a normal answer: no error, no host, and a warning that
  // names the searched text.
  auto [unknownIp, ip_err] = GetHostByIP(kCtx, *client_, *counters.telemetry, "10.99.0.1");
  EXPECT_FALSE(ip_err);
  EXPECT_FALSE(unknownIp.has_value());
  EXPECT_THAT(LineOf(log.Text(), "Host not found"), HasSubstr("\"searchStr\": \"10.99.0.1\""));

  auto [stray, stray_err] = GetHostByID(kCtx, *client_, *counters.telemetry, "host-9");
  EXPECT_FALSE(stray_err);
  EXPECT_FALSE(stray.has_value()) << "a host without a datacenter ancestor";

  auto [old, old_err] = GetHostByDNS(kCtx, *client_, *counters.telemetry, "esx-5.example.test");
  EXPECT_FALSE(old_err);
  EXPECT_FALSE(old.has_value()) << "a host of an unsupported version";

  // An identifier skips the search, so an unknown one reaches the property read and comes back as
  // the server's fault, unlike an unknown address or name.
  auto [unknown, unknown_err] = GetHostByID(kCtx, *client_, *counters.telemetry, "host-404");
  ASSERT_TRUE(unknown_err);
  EXPECT_FALSE(unknown.has_value());
  const auto* fault = unknown_err.As<torvane::dal25::soap::soapFaultError>();
  ASSERT_NE(fault, nullptr) << unknown_err.Text();
  EXPECT_NE(torvane::dal25::types::PartOf<torvane::dal25::types::InvalidArgument>(
                fault->fault.DalFault()),
            nullptr);
}

TEST_F(InventoryReadsTest, ASearchFailureIsLoggedAndReturned) {
  server.Inject("FindByDnsName", testing::MgmtFault("index offline", "InvalidArgument"));
  auto [host, err] = GetHostByDNS(kCtx, *client_, *counters.telemetry, "esx-1.example.test");
  ASSERT_TRUE(err);
  EXPECT_FALSE(host.has_value());
  EXPECT_THAT(LineOf(log.Text(), "Error while searching host"), HasSubstr("index offline"));
}

TEST_F(InventoryReadsTest, AvailabilityIgnoresMaintenanceAndUptimeMayBeAbsent) {
  // The same host-2 that the host list marks as temporarily unavailable.
  auto [inMaintenance, err] = IsHostAvailable(kCtx, *client_, "host-2");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_TRUE(inMaintenance);
  EXPECT_THAT(LineOf(log.Text(), "Host is connected"), HasSubstr("\"MOID\": \"host-2\""));
  // Only the power state of host-3 is off, which is enough for false.
  EXPECT_FALSE(IsHostAvailable(kCtx, *client_, "host-3").value);
  EXPECT_THAT(LineOf(log.Text(), "Host is not connected"), HasSubstr("\"MOID\": \"host-3\""));
  auto [gone, gone_err] = IsHostAvailable(kCtx, *client_, "host-404");
  EXPECT_TRUE(gone_err);
  EXPECT_FALSE(gone);
  EXPECT_NE(LineOf(log.Text(), "Error fetching host connection properties"), "");

  auto [boot, boot_err] = GetHostUptime(kCtx, *client_, "host-1");
  ASSERT_FALSE(boot_err);
  EXPECT_EQ(boot, 1714564800);
  // This -1 comes without an error because host-3 has no boot time; the -1 for host-404 below
  // comes with one.
  auto [none, none_err] = GetHostUptime(kCtx, *client_, "host-3");
  EXPECT_FALSE(none_err);
  EXPECT_EQ(none, -1);
  auto [failed, failed_err] = GetHostUptime(kCtx, *client_, "host-404");
  EXPECT_TRUE(failed_err);
  EXPECT_EQ(failed, -1);
  EXPECT_THAT(LineOf(log.Text(), "Error fetching host property"),
              HasSubstr("\"Property\": \"runtime.bootTime\""));
}

TEST_F(InventoryReadsTest, VirtualMachinesAndTheMachinesOfHosts) {
  // Compared as a difference, so the test does not depend on what was asked before it.
  std::size_t before = Retrievals();
  EXPECT_TRUE(GetVmsInfo(kCtx, *client_, *counters.telemetry, {}).value.empty());
  EXPECT_TRUE(GetVmsOfHosts(kCtx, *client_, *counters.telemetry, {}).value.empty());
  EXPECT_EQ(Retrievals(), before) << "an empty list asks nothing";

  auto [vms, err] = GetVmsInfo(kCtx, *client_, *counters.telemetry,
                               {Id(pcommon::RsrcTypeVM, "vm-1"), Id(pcommon::RsrcTypeVM, "vm-2"),
                                Id(pcommon::RsrcTypeVM, "vm-3")});
  ASSERT_FALSE(err) << err.Text();
  // Three machines cost one request.
  EXPECT_EQ(Retrievals(), before + 1);
  // vm-2 keeps its host but has an empty UUID, and vm-3 equals a default Vm. Both must be present
  // all the same.
  EXPECT_EQ(vms,
            (std::map<pcommon::RsrcId, Vm>{
                {Id(pcommon::RsrcTypeVM, "vm-1"), {Id(pcommon::RsrcTypeHost, "host-1"), "uuid-1"}},
                {Id(pcommon::RsrcTypeVM, "vm-2"), {Id(pcommon::RsrcTypeHost, "host-1"), ""}},
                {Id(pcommon::RsrcTypeVM, "vm-3"), {}},
            }));
  EXPECT_TRUE(vms.at(Id(pcommon::RsrcTypeVM, "vm-3")).HostId.IsEmpty());

  // host-3 runs no machine and must still appear, with an empty set, so a caller can tell it from
  // a host that was not asked for.
  auto [ofHosts, hosts_err] =
      GetVmsOfHosts(kCtx, *client_, *counters.telemetry,
                    {Id(pcommon::RsrcTypeHost, "host-1"), Id(pcommon::RsrcTypeHost, "host-3")});
  ASSERT_FALSE(hosts_err) << hosts_err.Text();
  EXPECT_EQ(ofHosts, (std::map<pcommon::RsrcId, pcommon::RsrcIdSet>{
                         {Id(pcommon::RsrcTypeHost, "host-1"),
                          {Id(pcommon::RsrcTypeVM, "vm-1"), Id(pcommon::RsrcTypeVM, "vm-2")}},
                         {Id(pcommon::RsrcTypeHost, "host-3"), {}},
                     }));
  EXPECT_THAT(LineOf(log.Text(), "No. of VMs found"),
              HasSubstr("\"HostID\": \"host-1\", \"NoOfVmFound\": 2"));
}

TEST_F(InventoryReadsTest, SwitchesGiveTheirMembersInTheServersOrder) {
  auto [dvss, err] =
      GetDvssInfo(kCtx, *client_, *counters.telemetry,
                  {Id(pcommon::RsrcTypeDVS, "dvs-1"), Id(pcommon::RsrcTypeDVS, "dvs-2")});
  ASSERT_FALSE(err) << err.Text();
  // dvs-1 lists host-3 before host-1, as it was set up. dvs-2 has no members and still gives its
  // UUID.
  EXPECT_EQ(
      dvss,
      (std::map<pcommon::RsrcId, Dvs>{
          {Id(pcommon::RsrcTypeDVS, "dvs-1"),
           {{Id(pcommon::RsrcTypeHost, "host-3"), Id(pcommon::RsrcTypeHost, "host-1")}, "50 1a"}},
          {Id(pcommon::RsrcTypeDVS, "dvs-2"), {{}, "50 2b"}},
      }));

  // Unlike the two reads of virtual machines, this one hands an empty list on and reports the
  // loader's refusal, which raises its counter to 1.
  auto [none, none_err] = GetDvssInfo(kCtx, *client_, *counters.telemetry, {});
  ASSERT_TRUE(none_err);
  EXPECT_EQ(none_err.Text(), "Object references is empty");
  EXPECT_EQ(counters.dvssInfo->value(), 1);
  EXPECT_THAT(LineOf(log.Text(), "Error while retrieving DVS properties"),
              HasSubstr("Object references is empty"));
}

TEST_F(InventoryReadsTest, ListReadsFailAsAWholeAndAreCounted) {
  // One known and one unknown machine: the answer must be empty and not hold vm-1 alone.
  const std::vector<pcommon::RsrcId> vms = {Id(pcommon::RsrcTypeVM, "vm-1"),
                                            Id(pcommon::RsrcTypeVM, "vm-404")};
  auto [found, err] = GetVmsInfo(kCtx, *client_, *counters.telemetry, vms);
  EXPECT_TRUE(err);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(counters.vmsInfo->value(), 1);
  EXPECT_NE(LineOf(log.Text(), "Error while retrieving VM properties"), "");

  auto [of, of_err] =
      GetVmsOfHosts(kCtx, *client_, *counters.telemetry, {Id(pcommon::RsrcTypeHost, "host-404")});
  EXPECT_TRUE(of_err);
  EXPECT_TRUE(of.empty());
  EXPECT_EQ(counters.vmsOfHosts->value(), 1);
  // The ids are logged as JSON, so the line shows which hosts were asked for.
  EXPECT_THAT(LineOf(log.Text(), "Error while retrieving all VMs"),
              HasSubstr("\"HostIDs\": [{\"rsrc_type\":\"HOST\",\"id_value\":\"host-404\""));

  auto [dvs, dvs_err] =
      GetDvssInfo(kCtx, *client_, *counters.telemetry, {Id(pcommon::RsrcTypeDVS, "dvs-404")});
  EXPECT_TRUE(dvs_err);
  EXPECT_EQ(counters.dvssInfo->value(), 1);
}

// Calls the loader directly, because the reads above put one kind on all their references and so
// cannot produce a mixed list.
TEST_F(InventoryReadsTest, ObjectsOfOneKindOnly) {
  std::size_t before = Retrievals();
  std::vector<torvane::dal25::mo::VirtualMachine> out;
  base::Error err = getManagedObjectsProperties(
      kCtx, *client_, {{"VirtualMachine", "vm-1"}, {"HostSystem", "host-1"}}, std::nullopt, &out);
  ASSERT_TRUE(err);
  // The kinds are expected in alphabetical order, although the virtual machine was passed first.
  EXPECT_EQ(err.Text(),
            "Multiple object types: HostSystem, VirtualMachine... are unsupported for inventory "
            "calls");
  // The mixed list is refused before anything is sent.
  EXPECT_EQ(Retrievals(), before);

  // No property list, as opposed to a list of names, asks for all properties; the
  // `<all>true</all>` in the request body below shows it.
  ASSERT_FALSE(getManagedObjectsProperties(kCtx, *client_, {{"VirtualMachine", "vm-1"}},
                                           std::nullopt, &out));
  // The vector served the refused call before, so exactly one record also shows that nothing was
  // left in it.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Name, "vm-1");
  const std::string body = server.Requests("RetrieveProperties").back().body;
  EXPECT_THAT(body, HasSubstr("<all>true</all>"));
  EXPECT_THAT(body, HasSubstr("<reportMissingObjectsInResults>true"));
}

}  // namespace
}  // namespace peldor::slthelper
