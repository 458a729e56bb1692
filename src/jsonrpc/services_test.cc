/*
 * Checks the service table and BuildServices from two sides. Small hand-made tables isolate the
 * rules for the switch and for a missing constructor, and one of them also goes through
 * Server::SetupDWIX to show that the error reaches its caller. The real table is then checked for
 * its order and for building interfaces that carry the ids of their rows. The real constructors
 * run here on an empty configuration, so they must cope with components that are not set.
 */
#include "jsonrpc/services.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>

#include "jsonrpc/server_test_util.h"
#include "testing/dwix/test_interface.h"

namespace peldor::jsonrpc {
namespace {

std::shared_ptr<dwixruntime::core::ApiInterface> Always(const ServiceInputs&) {
  return std::make_shared<testing::dwix::TestInterface>("always");
}
std::shared_ptr<dwixruntime::core::ApiInterface> Switched(const ServiceInputs&) {
  return std::make_shared<testing::dwix::TestInterface>("switched");
}

// Builds a fixed table of one plain and one switched row and returns the names the built
// interfaces report. Reading the names from the interfaces rather than the rows proves that the
// constructors ran.
std::vector<std::string> Ids(bool sreHealth) {
  constexpr std::array table{
      ServiceRow{.id = "always", .construct = &Always},
      ServiceRow{.id = "switched", .construct = &Switched, .onlyWithSreHealth = true},
  };
  const HandlerConfiguration config;
  // ServiceInputs holds the configuration by reference, so it is a named local that outlives the
  // call. The null repository does no harm, as both constructors ignore their inputs.
  auto [interfaces, err] = BuildServices(table, {config, nullptr}, sreHealth);
  EXPECT_FALSE(err) << err.Text();
  std::vector<std::string> ids;
  for (const auto& iface : interfaces) ids.push_back(iface->Identifier().Name());
  return ids;
}

TEST(ServicesTest, SwitchedRowsNeedTheSwitch) {
  EXPECT_EQ(Ids(false), std::vector<std::string>{"always"});
  EXPECT_EQ(Ids(true), (std::vector<std::string>{"always", "switched"}));
}

TEST(ServicesTest, ARowWithoutAConstructorFailsStartUpWithItsName) {
  // Switched off or not, the row is a fault of the build.
  for (bool switched : {false, true}) {
    // The second row leaves construct at its default of nullptr, which is the case under test.
    const std::array table{
        ServiceRow{.id = "always", .construct = &Always},
        ServiceRow{.id = "com.tuvora.peldor.unbuilt", .onlyWithSreHealth = switched},
    };
    const HandlerConfiguration config;
    // The switch is off, so in the round where the row is switched a filter placed before the
    // check would skip it and report no error.
    auto [interfaces, err] = BuildServices(table, {config, nullptr}, false);
    EXPECT_EQ(err.Text(), "the service com.tuvora.peldor.unbuilt has no constructor");
    // The first row could have been built, yet nothing is returned: the check covers the table
    // before any construction.
    EXPECT_TRUE(interfaces.empty());

    testing::TempDir dir;
    std::unique_ptr<Server> server = NewTestServer(dir);
    server->Services = table;
    // SetupDWIX passes the error on unchanged, so the text matches the one from BuildServices
    // exactly.
    EXPECT_EQ(server->SetupDWIX(base::Context::Background(), TestConfiguration()).Text(),
              "the service com.tuvora.peldor.unbuilt has no constructor");
  }
}

TEST(ServicesTest, TheTableHoldsTheApiServicesInRegistrationOrder) {
  std::vector<std::string> ids;
  std::vector<std::string> switched;
  for (const ServiceRow& row : ServiceTable()) {
    ids.emplace_back(row.id);
    if (row.onlyWithSreHealth) switched.emplace_back(row.id);
  }
  // An ASSERT, because the index 15 below would run past the end of a shorter list.
  ASSERT_EQ(ids.size(), 19u);
  EXPECT_EQ(ids.front(), "com.tuvora.peldor.acq_specs");
  EXPECT_EQ(ids[15], "com.tuvora.peldor.cache");
  EXPECT_EQ(switched, (std::vector<std::string>{"com.tuvora.peldor.endpoints",
                                                "com.tuvora.peldor.push_data_formats"}));
}

TEST(ServicesTest, EveryRowBuildsTheServiceItNames) {
  const HandlerConfiguration config;
  for (const ServiceRow& row : ServiceTable()) {
    ASSERT_NE(row.construct, nullptr) << row.id;
    // With a null repository this also requires that no constructor reads the stores while it is
    // being built.
    auto iface = row.construct({config, nullptr});
    ASSERT_NE(iface, nullptr) << row.id;
    EXPECT_EQ(iface->Identifier().Name(), row.id);
  }
}

TEST(ServicesTest, TheStatusConfigurationAndCatalogueServicesAreBuilt) {
  const HandlerConfiguration config;
  const auto repository = std::make_shared<const dwix::common::Repository>();
  // Collects into a set, since only membership matters here; the order is tested above.
  auto built = [&](bool sreHealth) {
    std::set<std::string> ids;
    auto [interfaces, err] = BuildServices(ServiceTable(), {config, repository}, sreHealth);
    EXPECT_FALSE(err) << err.Text();
    for (const auto& iface : interfaces) ids.insert(iface->Identifier().Name());
    return ids;
  };
  const std::set<std::string> without = built(false);
  for (const char* id :
       {"com.tuvora.peldor.configuration", "com.tuvora.peldor.health",
        "com.tuvora.peldor.management", "com.tuvora.peldor.metrics", "com.tuvora.peldor.providers",
        "com.tuvora.peldor.resource_types", "com.tuvora.peldor.retention_plans",
        "com.tuvora.peldor.telemetry", "com.tuvora.peldor.acq_specs", "com.tuvora.peldor.cache",
        "com.tuvora.peldor.resource_addresses", "com.tuvora.peldor.resource_address_schemas"}) {
    EXPECT_TRUE(without.contains(id)) << id;
  }
  EXPECT_FALSE(without.contains("com.tuvora.peldor.push_data_formats"));
  EXPECT_TRUE(built(true).contains("com.tuvora.peldor.push_data_formats"));
}

}  // namespace
}  // namespace peldor::jsonrpc
