/*
 * Turns start-up's components into the service interfaces of the JSON-RPC API. A constant table
 * pairs each service id with a small function; running it builds the implementation from the
 * ServiceInputs and wraps it in the generated interface. BuildServices walks whatever table it is
 * given, so a test can pass its own, and it checks the whole table before it runs the first
 * constructor. No service object exists until then, and the finished list keeps the order of the
 * rows.
 */
#include "jsonrpc/services.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "dwixgen/peldor/catalogues.h"
#include "dwixgen/peldor/configuration.h"
#include "dwixgen/peldor/endpoints.h"
#include "dwixgen/peldor/impl/acq_specs_impl.h"
#include "dwixgen/peldor/impl/cache_impl.h"
#include "dwixgen/peldor/impl/catalogue_impl.h"
#include "dwixgen/peldor/impl/configuration_impl.h"
#include "dwixgen/peldor/impl/counters_impl.h"
#include "dwixgen/peldor/impl/data_impl.h"
#include "dwixgen/peldor/impl/data_stream_impl.h"
#include "dwixgen/peldor/impl/endpoints_impl.h"
#include "dwixgen/peldor/impl/resource_addresses_impl.h"
#include "dwixgen/peldor/impl/retention_plans_impl.h"
#include "dwixgen/peldor/impl/status_impl.h"
#include "dwixgen/peldor/impl/telemetry_impl.h"
#include "dwixgen/peldor/resource_addresses.h"
#include "dwixgen/peldor/resource_schemas.h"
#include "dwixgen/peldor/retention_plans.h"
#include "dwixgen/peldor/status.h"
#include "dwixgen/peldor/telemetry.h"
#include "introspect/telemetry.h"

namespace peldor::jsonrpc {
namespace {

namespace gen = dwixgen::peldor;
namespace impl = dwixgen::peldor::impl;

// The lambdas capture nothing, which lets them convert to the plain function pointer in ServiceRow
// and keeps the table constexpr. Whatever a service needs must therefore come in through
// ServiceInputs. Position matters: services_test.cc expects 19 rows, acq_specs first and cache at
// index 15, so a row added or moved has to be matched there.
constexpr std::array kServiceTable{
    ServiceRow{.id = "com.tuvora.peldor.acq_specs",
               .construct =
                   [](const ServiceInputs& in) {
                     // Acquisition spec manager first, client manager second; the endpoints row
                     // passes the same two in the opposite order.
                     return gen::NewAcqSpecsApiInterface(std::make_shared<impl::AcqSpecsImpl>(
                         in.config.AcqSpecMgr, in.config.ClientMgr));
                   }},
    ServiceRow{.id = "com.tuvora.peldor.configuration",
               .construct =
                   [](const ServiceInputs&) {
                     // This implementation takes nothing from the inputs, but the lambda still
                     // needs the parameter to match ServiceConstructor.
                     return gen::NewConfigurationApiInterface(
                         std::make_shared<impl::ConfigurationImpl>());
                   }},
    ServiceRow{.id = "com.tuvora.peldor.counter_metadata",
               .construct =
                   [](const ServiceInputs& in) {
                     // The inputs are const here, so a row cannot move the repository pointer out
                     // of them, and the rows after it still find it set.
                     return gen::NewCounterMetadataApiInterface(
                         std::make_shared<impl::CounterMetadataImpl>(in.repository));
                   }},
    ServiceRow{.id = "com.tuvora.peldor.counters",
               .construct =
                   [](const ServiceInputs& in) {
                     return gen::NewCountersApiInterface(
                         std::make_shared<impl::CountersImpl>(in.repository));
                   }},
    ServiceRow{.id = "com.tuvora.peldor.counter_sets",
               .construct =
                   [](const ServiceInputs& in) {
                     return gen::NewCounterSetsApiInterface(
                         std::make_shared<impl::CounterSetsImpl>(in.config.CntrSetMgr));
                   }},
    ServiceRow{.id = "com.tuvora.peldor.data",
               .construct =
                   [](const ServiceInputs& in) {
                     return gen::NewDataApiInterface(
                         std::make_shared<impl::DataImpl>(in.repository));
                   }},
    ServiceRow{.id = "com.tuvora.peldor.health",
               .construct =
                   [](const ServiceInputs&) {
                     return gen::NewHealthApiInterface(std::make_shared<impl::HealthImpl>());
                   }},
    ServiceRow{.id = "com.tuvora.peldor.management",
               .construct =
                   [](const ServiceInputs& in) {
                     // Both functions are handed over without being called, so building the row
                     // runs neither of them.
                     return gen::NewManagementApiInterface(std::make_shared<impl::ManagementImpl>(
                         in.repository, impl::GetDbsConfigs, impl::GetTsdbSize));
                   }},
    ServiceRow{.id = "com.tuvora.peldor.metrics",
               .construct =
                   [](const ServiceInputs& in) {
                     return gen::NewMetricsApiInterface(
                         std::make_shared<impl::MetricsImpl>(in.repository));
                   }},
    ServiceRow{.id = "com.tuvora.peldor.providers",
               .construct =
                   [](const ServiceInputs& in) {
                     return gen::NewProvidersApiInterface(
                         std::make_shared<impl::ProvidersImpl>(in.repository));
                   }},
    ServiceRow{
        .id = "com.tuvora.peldor.resource_addresses",
        .construct =
            [](const ServiceInputs& in) {
              // The counter is fetched when the lambda runs, not when the table is initialised.
              // Each build of this row asks for it again under the same name, as happens when one
              // process builds the table twice.
              return gen::NewResourceAddressesApiInterface(
                  std::make_shared<impl::ResourceAddressesImpl>(
                      in.repository,
                      introspect::GetOrCreateTelemetryCounter(impl::kGhostRsrcAddrCounterName),
                      impl::kResourceAddressLimitPerPage));
            }},
    ServiceRow{.id = "com.tuvora.peldor.resource_address_schemas",
               .construct =
                   [](const ServiceInputs& in) {
                     return gen::NewResourceAddressSchemasApiInterface(
                         std::make_shared<impl::ResourceAddressSchemasImpl>(in.repository));
                   }},
    ServiceRow{.id = "com.tuvora.peldor.resource_types",
               .construct =
                   [](const ServiceInputs& in) {
                     return gen::NewResourceTypesApiInterface(
                         std::make_shared<impl::ResourceTypesImpl>(in.repository));
                   }},
    ServiceRow{.id = "com.tuvora.peldor.retention_plans",
               .construct =
                   [](const ServiceInputs& in) {
                     return gen::NewRetentionPlansApiInterface(
                         std::make_shared<impl::RetentionPlansImpl>(in.repository));
                   }},
    ServiceRow{.id = "com.tuvora.peldor.telemetry",
               .construct =
                   [](const ServiceInputs&) {
                     return gen::NewTelemetryApiInterface(std::make_shared<impl::TelemetryImpl>());
                   }},
    ServiceRow{.id = "com.tuvora.peldor.cache",
               .construct =
                   [](const ServiceInputs& in) {
                     // Three layers: the cache service gets the spec sync component and the two
                     // page limits, CacheImpl wraps that service, and the generated interface
                     // wraps CacheImpl. The repository is not involved.
                     return gen::NewCacheApiInterface(
                         std::make_shared<impl::CacheImpl>(impl::NewCacheServiceImpl(
                             in.config.AcqSpecSync, impl::kCacheAcqSpecsLimitPerPage,
                             impl::kCacheDelAcqSpecsLimitPerPage)));
                   }},
    ServiceRow{.id = "com.tuvora.peldor.data_stream",
               .construct =
                   [](const ServiceInputs& in) {
                     return gen::NewDataStreamApiInterface(
                         std::make_shared<impl::DataStreamImpl>(in.config.StreamManager));
                   }},
    ServiceRow{.id = "com.tuvora.peldor.endpoints",
               .construct =
                   [](const ServiceInputs& in) {
                     // Client manager first here, the reverse of the acq_specs row.
                     return gen::NewEndpointsApiInterface(std::make_shared<impl::EndpointsImpl>(
                         in.config.ClientMgr, in.config.AcqSpecMgr));
                   },
               .onlyWithSreHealth = true},
    ServiceRow{.id = "com.tuvora.peldor.push_data_formats",
               .construct =
                   [](const ServiceInputs&) {
                     return gen::NewPushDataFormatsApiInterface(
                         std::make_shared<impl::PushDataFormatsImpl>());
                   },
               .onlyWithSreHealth = true},
};

}  // namespace

// The array has static storage, so the returned view stays valid for the whole run of the program.
std::span<const ServiceRow> ServiceTable() { return kServiceTable; }

// Works in two passes, check then build. For the full table of 19 rows the result holds 17
// interfaces with sreHealth off and 19 with it on; an empty table gives an empty list and no
// error.
base::Result<std::vector<std::shared_ptr<dwixruntime::core::ApiInterface>>> BuildServices(
    std::span<const ServiceRow> table, const ServiceInputs& inputs, bool sreHealth) {
  // This pass must finish before the first constructor runs, since constructors can reach beyond
  // their own object, as the resource_addresses row does with its telemetry counter. It ignores
  // onlyWithSreHealth on purpose: a broken switched row then shows up even where the switch is
  // off.
  for (const ServiceRow& row : table) {
    if (row.construct == nullptr) {
      // The id is a string_view, which has to become a std::string before it can be joined to the
      // text.
      return {{}, base::Error::New("the service " + std::string(row.id) + " has no constructor")};
    }
  }
  std::vector<std::shared_ptr<dwixruntime::core::ApiInterface>> interfaces;
  for (const ServiceRow& row : table) {
    // Only the combination of a switched row and a switch that is off skips; unswitched rows are
    // built either way.
    if (row.onlyWithSreHealth && !sreHealth) continue;
    interfaces.push_back(row.construct(inputs));
  }
  // A local named inside a braced list is not moved implicitly; without std::move the vector would
  // be copied.
  return {std::move(interfaces), {}};
}

}  // namespace peldor::jsonrpc
