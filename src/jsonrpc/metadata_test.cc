// The shipped API metadata file against the services the API serves: every operation has its
// privileges and its schemes, and an operation the file forgets is named at start-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "dwixgen/kivra/session_api_interface.h"
#include "dwixgen/peldor/acq_specs.h"
#include "dwixgen/peldor/cache.h"
#include "dwixgen/peldor/catalogues.h"
#include "dwixgen/peldor/configuration.h"
#include "dwixgen/peldor/counter_metadata.h"
#include "dwixgen/peldor/counter_sets.h"
#include "dwixgen/peldor/counters.h"
#include "dwixgen/peldor/data_stream.h"
#include "dwixgen/peldor/endpoints.h"
#include "dwixgen/peldor/resource_addresses.h"
#include "dwixgen/peldor/resource_schemas.h"
#include "dwixgen/peldor/retention_plans.h"
#include "dwixgen/peldor/status.h"
#include "dwixgen/peldor/telemetry.h"
#include "dwixruntime/metadata/api_metadata.h"
#include "dwixruntime/provider/local_provider.h"
#include "dwixruntime/security/authentication_filter.h"
#include "dwixruntime/security/privilege_provider.h"
#include "jsonrpc/logger.h"
#include "jsonrpc/server_test_util.h"
#include "plogger/log_capture.h"

namespace peldor::jsonrpc {
namespace {

using ::testing::HasSubstr;

// Reads the whole file unformatted, spaces and line breaks included, so that a test can edit the
// text and hand it on. A file that cannot be opened gives an empty string.
std::string Shipped() {
  std::ifstream in{std::string(kShippedMetadata)};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every interface whose bindings exist, whether or not its implementation is registered yet:
// the introspection services, the session service and the landed service bindings.
std::vector<std::shared_ptr<dwixruntime::core::ApiInterface>> KnownInterfaces() {
  namespace gen = dwixgen::peldor;
  // The provider's own interfaces start the list; the session and Peldor bindings are added to
  // them below.
  auto [local, err] = dwixruntime::provider::NewLocalProvider("coverage", true);
  EXPECT_FALSE(err);
  std::vector<std::shared_ptr<dwixruntime::core::ApiInterface>> interfaces = local->Interfaces();
  // Null implementations are enough here: the tests ask an interface for its identifier and
  // definition and invoke none of its operations.
  interfaces.push_back(dwixgen::kivra::NewSessionApiInterface(nullptr));
  // Elements of a braced list are const, so the loop takes each one by value and then moves that
  // copy into the vector.
  for (auto iface :
       {gen::NewAcqSpecsApiInterface(nullptr), gen::NewCacheApiInterface(nullptr),
        gen::NewConfigurationApiInterface(nullptr), gen::NewHealthApiInterface(nullptr),
        gen::NewManagementApiInterface(nullptr), gen::NewMetricsApiInterface(nullptr),
        gen::NewProvidersApiInterface(nullptr), gen::NewPushDataFormatsApiInterface(nullptr),
        gen::NewResourceAddressSchemasApiInterface(nullptr),
        gen::NewResourceTypesApiInterface(nullptr), gen::NewRetentionPlansApiInterface(nullptr),
        gen::NewTelemetryApiInterface(nullptr)}) {
    interfaces.push_back(std::move(iface));
  }
  interfaces.push_back(gen::NewDataStreamApiInterface(nullptr));
  interfaces.push_back(gen::NewEndpointsApiInterface(nullptr));
  interfaces.push_back(gen::NewCounterMetadataApiInterface(nullptr));
  interfaces.push_back(gen::NewCountersApiInterface(nullptr));
  interfaces.push_back(gen::NewCounterSetsApiInterface(nullptr));
  interfaces.push_back(gen::NewResourceAddressesApiInterface(nullptr));
  return interfaces;
}

TEST(ShippedMetadataTest, EveryOperationHasItsPrivilegesAndItsSchemes) {
  auto [metadata, err] = dwixruntime::metadata::NewApiMetadata({std::string(kShippedMetadata)},
                                                               {std::string(kShippedMetadata)});
  ASSERT_FALSE(err) << err.Text();
  const auto privileges = dwixruntime::security::NewPrivilegeProviderImpl(metadata);
  // No request passes through this filter. It is built just to be asked which schemes the file
  // gives an operation.
  auto [filter, ferr] =
      dwixruntime::security::NewAuthenticationFilter({}, nullptr, {std::string(kShippedMetadata)});
  ASSERT_FALSE(ferr) << ferr.Text();

  // Counts the operations checked. Without it, an empty interface list or empty definitions would
  // let the loops pass with nothing tested.
  size_t walked = 0;
  for (const auto& iface : KnownInterfaces()) {
    const std::string service = iface->Identifier().Name();
    // The local copy keeps the definition alive while the loop below walks its method identifiers.
    const dwixruntime::core::InterfaceDefinition definition = iface->Definition();
    for (const auto& [operation, id] : definition.MethodIdentifiers()) {
      ++walked;
      // Privileges are looked up by one joined key, so service "com.tuvora.kivra.session" and
      // operation "get" become "com.tuvora.kivra.session.get". The scheme lookup takes the two
      // parts separately.
      EXPECT_FALSE(privileges->GetPrivilegeInfo(service + "." + operation, nullptr).err)
          << service << " " << operation << " has no privilege entry";
      EXPECT_FALSE(filter->allowedSchemes(service, operation).empty())
          << service << " " << operation << " has no authentication scheme";
    }
  }
  EXPECT_GT(walked, 20u);

  // The services whose implementations have not landed are described already.
  std::set<std::string> described;
  // Service ids are gathered across every component and package, so it does not matter which of
  // them describes a service.
  for (const auto& [name, component] : metadata->ComponentInfo()) {
    for (const auto& [packageName, package] : component->PackageMap()) {
      for (const auto& [serviceId, service] : package->ServiceInfoMap())
        described.insert(serviceId);
    }
  }
  // The check runs one way: each row of the table must be described, while an id that is described
  // but not in the table passes.
  for (const ServiceRow& row : ServiceTable()) {
    EXPECT_TRUE(described.contains(std::string(row.id))) << row.id;
  }
}

// Walks the same interfaces as the test above, but asks which schemes an operation allows and not
// just whether it has one.
TEST(ShippedMetadataTest, OnlyTheHealthCheckIsOpen) {
  auto [filter, err] =
      dwixruntime::security::NewAuthenticationFilter({}, nullptr, {std::string(kShippedMetadata)});
  ASSERT_FALSE(err) << err.Text();
  for (const auto& iface : KnownInterfaces()) {
    const std::string service = iface->Identifier().Name();
    const dwixruntime::core::InterfaceDefinition definition = iface->Definition();
    for (const auto& [operation, id] : definition.MethodIdentifiers()) {
      const auto schemes = filter->allowedSchemes(service, operation);
      // One no_authentication entry is enough to count as open, even when other schemes stand
      // beside it.
      const bool open =
          std::find(schemes.begin(), schemes.end(),
                    "com.tuvora.dwix.std.security.no_authentication") != schemes.end();
      // Comparing the two booleans checks both directions: an operation of the health service must
      // be open, and an operation of another service must not be.
      EXPECT_EQ(open, service == "com.tuvora.peldor.health") << service << " " << operation;
    }
  }
}

TEST(ShippedMetadataTest, AnOperationTheFileForgetsIsNamedAtStartUp) {
  // The entry goes to an operation that does not exist, so "get" has none at any level.
  std::string copy = Shipped();
  // The quotes belong to the search text, so a longer key that merely contains this name does not
  // match.
  const std::string entry = R"("com.tuvora.kivra.session.get")";
  // Equal first and last positions mean that the entry occurs no more than once, so the single
  // replacement below removes it completely. Were it absent, both would be npos and replace would
  // throw.
  ASSERT_EQ(copy.find(entry), copy.rfind(entry));
  copy.replace(copy.find(entry), entry.size(), R"("com.tuvora.kivra.session.gone")");
  testing::TempDir dir;
  auto server = NewTestServer(dir, copy);

  // Opened before set-up, because the records checked below are written while SetupDWIX runs.
  plogger::LogCapture log(Loggers());
  // A forgotten operation does not make set-up fail; the log record is what reports it.
  ASSERT_FALSE(server->SetupDWIX(base::Context::Background(), TestConfiguration()));
  const std::string text = log.Text();
  EXPECT_THAT(text, HasSubstr("names no authentication scheme"));
  EXPECT_THAT(text,
              HasSubstr(R"("service_id": "com.tuvora.kivra.session", "operation_id": "get")"));
  // With the match above, equal first and last positions prove exactly one such record, so no
  // other operation is reported.
  EXPECT_EQ(text.find("names no authentication scheme"),
            text.rfind("names no authentication scheme"));
}

}  // namespace
}  // namespace peldor::jsonrpc
