#include "jsonrpc/services.h"

#include <array>
#include <memory>

#include "dwixgen/peldor/impl/acq_specs_impl.h"
#include "dwixgen/peldor/impl/telemetry_impl.h"
#include "dwixgen/peldor/telemetry.h"

namespace peldor::jsonrpc {
namespace {

namespace gen = dwixgen::peldor;

std::shared_ptr<dwixruntime::core::ApiInterface> Telemetry(const ServiceInputs&) {
  return gen::NewTelemetryApiInterface(std::make_shared<gen::impl::TelemetryImpl>());
}

std::shared_ptr<dwixruntime::core::ApiInterface> AcqSpecsService(const ServiceInputs& inputs) {
  return gen::NewAcqSpecsApiInterface(
      std::make_shared<gen::impl::AcqSpecsImpl>(inputs.config.AcqSpecMgr, inputs.config.ClientMgr));
}

// What each implementation is to be given, once it lands:
//   acq_specs: AcqSpecMgr, ClientMgr, the spec builder GetDbsAcqSpec, 400 specs per page
//   counter_metadata, counters, metrics, providers, resource_address_schemas, resource_types,
//   retention_plans: the repository
//   counter_sets: CntrSetMgr
//   data: the repository, 5200 data points per page
//   management: the repository, GetDbsConfigs, GetTsdbSize
//   resource_addresses: the repository, the telemetry counter "handlers.getRsrcAddrs.ghosts",
//   900 addresses per page
//   cache: AcqSpecSync, 400 specs per page, 100000 deleted ids per call
//   data_stream: StreamManager
//   endpoints: ClientMgr, AcqSpecMgr
//   configuration, health, telemetry, push_data_formats: nothing
constexpr std::array kServiceTable{
    ServiceRow{.id = "com.tuvora.peldor.acq_specs", .construct = &AcqSpecsService},
    ServiceRow{.id = "com.tuvora.peldor.configuration"},
    ServiceRow{.id = "com.tuvora.peldor.counter_metadata"},
    ServiceRow{.id = "com.tuvora.peldor.counters"},
    ServiceRow{.id = "com.tuvora.peldor.counter_sets"},
    ServiceRow{.id = "com.tuvora.peldor.data"},
    ServiceRow{.id = "com.tuvora.peldor.health"},
    ServiceRow{.id = "com.tuvora.peldor.management"},
    ServiceRow{.id = "com.tuvora.peldor.metrics"},
    ServiceRow{.id = "com.tuvora.peldor.providers"},
    ServiceRow{.id = "com.tuvora.peldor.resource_addresses"},
    ServiceRow{.id = "com.tuvora.peldor.resource_address_schemas"},
    ServiceRow{.id = "com.tuvora.peldor.resource_types"},
    ServiceRow{.id = "com.tuvora.peldor.retention_plans"},
    ServiceRow{.id = "com.tuvora.peldor.telemetry", .construct = &Telemetry},
    ServiceRow{.id = "com.tuvora.peldor.cache"},
    ServiceRow{.id = "com.tuvora.peldor.data_stream"},
    ServiceRow{.id = "com.tuvora.peldor.endpoints", .onlyWithSreHealth = true},
    ServiceRow{.id = "com.tuvora.peldor.push_data_formats", .onlyWithSreHealth = true},
};

}  // namespace

std::span<const ServiceRow> ServiceTable() { return kServiceTable; }

std::vector<std::shared_ptr<dwixruntime::core::ApiInterface>> BuildServices(
    std::span<const ServiceRow> table, const ServiceInputs& inputs, bool sreHealth) {
  std::vector<std::shared_ptr<dwixruntime::core::ApiInterface>> interfaces;
  for (const ServiceRow& row : table) {
    if (row.construct == nullptr || (row.onlyWithSreHealth && !sreHealth)) continue;
    interfaces.push_back(row.construct(inputs));
  }
  return interfaces;
}

}  // namespace peldor::jsonrpc
