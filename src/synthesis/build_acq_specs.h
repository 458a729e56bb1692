// How the synthetic-spec generator makes up its specs from the mappings and the providers.
// Plain functions of their arguments, safe from any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "dbs/records/acqspec.h"
#include "pcommon/rsrc_id.h"
#include "ppm/ppm.h"
#include "synthesis/synth_mapping.h"

namespace peldor::synthesis {

// The counters a synthetic spec may ask for, by resource type; only hosts have any.
const std::map<std::string, std::vector<std::string>>& CounterRsrcMap();

// The host resources among the providers, one single-resource list each, in provider order;
// sorted by id value for the "FIXED" strategy.
std::vector<std::vector<pcommon::RsrcId>> getResources(const SynthMapping& mapping,
                                                       const std::vector<ppm::Provider>& providers);

// The counters of the mapping's resource type; sorted for the "FIXED" strategy.
std::vector<std::string> getCounters(const SynthMapping& mapping);

// One spec per resource (outer) and counter (inner), expiring the mapping's Expiration seconds
// after `now`. Fails with "Unknown Strategy in mapping" for a strategy other than "FIXED".
base::Result<std::vector<dbs::AcqSpec>> synthAcqSpecs(
    const SynthMapping& mapping, const std::vector<std::vector<pcommon::RsrcId>>& resources,
    const std::vector<std::string>& counters, const base::Clock& clock);

// Every mapping's specs, in mapping order; the first mapping that yields none fails the whole
// build with "resources/counters list is empty for given type".
base::Result<std::vector<dbs::AcqSpec>> buildAcqSpecs(const std::vector<SynthMapping>& mappings,
                                                      const std::vector<ppm::Provider>& providers,
                                                      const base::Clock& clock);

}  // namespace peldor::synthesis
