/*
 * Checks the stored JSON form of a host and the way back, the independence of copies, and the keys
 * of the related provider records. The JSON is compared as whole strings, so a renamed, reordered
 * or dropped key fails here.
 */
#include "slthelper/host.h"

#include <gtest/gtest.h>

#include "base/json/encode.h"
#include "slthelper/records.h"

namespace peldor::slthelper {
namespace {

TEST(HostTest, CopyWritesAnEmptyListAndEveryKeyInFieldOrder) {
  // No address list, as opposed to an empty one: the case in which the original and its copy
  // differ.
  Host host{"host-1", "dc-1", "h1", std::nullopt, "443", -1, 2};
  EXPECT_EQ(host.ToJson(),
            R"({"id_value":"host-1","datacenter_id":"dc-1","dns_name":"h1","ip_addrss":null,)"
            R"("port":"443","boot_timestamp":-1,"availability_at_query_time":2})");
  Host copy = host.DeepCopy();
  const std::string json = copy.ToJson();
  EXPECT_EQ(json, R"({"id_value":"host-1","datacenter_id":"dc-1","dns_name":"h1","ip_addrss":[],)"
                  R"("port":"443","boot_timestamp":-1,"availability_at_query_time":2})");
  EXPECT_FALSE(host.IPs.has_value());

  auto [read, err] = Json2Host(json);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(read, copy);
  // null has to come back as an absent list, since == tells it from an empty one.
  auto [readNull, nullErr] = Json2Host(host.ToJson());
  ASSERT_FALSE(nullErr) << nullErr.Text();
  EXPECT_EQ(readNull, host);
}

TEST(HostTest, CopyOwnsItsAddresses) {
  Host host{"host-1", "dc-1", "h1", std::vector<std::string>{"10.0.0.1"}, "443", 5, 1};
  Host copy = host.DeepCopy();
  copy.IPs->push_back("10.0.0.2");
  EXPECT_EQ(host.IPs, std::vector<std::string>{"10.0.0.1"});
  EXPECT_EQ(copy.IPs->size(), 2u);
}

TEST(HostTest, OnlyAvailabilityTwoIsTemporarilyUnavailable) {
  // The type is a plain int, so 3, which has no named constant, is possible too.
  for (HostAvailabilityAtQueryTime a : {0, 1, 2, 3}) {
    Host host;
    host.AvailabilityAtQueryTime = a;
    EXPECT_EQ(host.WasTemporarilyUnavailableAtQueryTime(), a == 2) << a;
  }
}

TEST(HostTest, TextThatIsNoHostGivesTheErrorAndNoHost) {
  // Broken syntax, a number where the port must be a string, and an array instead of an object.
  for (const char* json : {"{", R"({"port":443})", "[]"}) {
    auto [host, err] = Json2Host(json);
    EXPECT_TRUE(err) << json;
    EXPECT_FALSE(host.has_value()) << json;
  }
}

// Both records lack the datacenter, boot time and availability keys of a host; the shared keys are
// spelled alike, "ip_addrss" included.
TEST(RecordsTest, ProviderEndpointsShareTheHostsKeys) {
  Obs obs;
  obs.IdValue = "obs-1";
  obs.Port = "8443";
  EXPECT_EQ(base::json::Marshal(obs).value,
            R"({"id_value":"obs-1","dns_name":"","ip_addrss":null,"port":"8443"})");
  Naxt naxt;
  naxt.IPs = std::vector<std::string>{"10.1.1.1"};
  EXPECT_EQ(base::json::Marshal(naxt).value,
            R"({"id_value":"","dns_name":"","ip_addrss":["10.1.1.1"],"port":""})");
}

}  // namespace
}  // namespace peldor::slthelper
