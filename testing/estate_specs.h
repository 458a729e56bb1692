// Acquisition specs for every host of an estate of simulated QBX hosts (qbx_estate.h), stored
// straight into the core database before the service starts, for the quick start, the end-to-end
// tests and the benchmarks of the data road. Everything goes through dbs::CoreDB, so the stored
// texts (the unique key of the spec and counter-set tables) are the store's own.
//
// A store without any counter set first gets the service's default sets (cntrsetmgr::New). Then
// each host gets, when asked for:
//   - a spec of the default host set on [{"HOST", <host>, "moid", "EQUAL"}];
//   - a spec of the virtual-machine counters on [{"HOST", <host>, "moid", "EQUAL"},
//     {"VM", "", "moid", "ALL"}]: the default virtual-machine set when it names every VM
//     counter of the estate, otherwise a set made of the estate's VM counters.
// Seeding again is harmless: an equal spec already stored is kept, its expiration moved later
// when the new one is later.
//
// Not safe to call from several threads on one store at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "dbs/coredb.h"
#include "dbs/records/acqspec.h"
#include "testing/qbx_estate.h"

namespace peldor::testing {

struct EstateSpecOptions {
  std::int64_t interval_secs = 10;
  // Unix seconds.
  std::int64_t expiration = 0;
  bool host_specs = true;
  bool vm_specs = true;
  // The owner written into every spec.
  std::string user = "peldor-seed-specs";
};

// The specs stored (or found stored) for `estate`, host by host, each with its id; or the first
// store error.
base::Result<std::vector<dbs::AcqSpec>> SeedEstateSpecs(dbs::CoreDB& coredb,
                                                        const QbxEstate& estate,
                                                        const EstateSpecOptions& options);

}  // namespace peldor::testing
