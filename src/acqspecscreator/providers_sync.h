// The creator's passes: the comparison of the provider list with the copies made so far. Used
// by one task only; nothing here is safe from several threads at once.
#pragma once

#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "acqspecscreator/acq_specs_getter.h"
#include "base/clock/clock.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "pcommon/rsrc_id.h"
#include "ppm/ppm.h"
#include "util/recoverable/recoverable.h"

namespace peldor::acqspecscreator {

// One template settled for a provider: the id of its copy, or 0 when the acquisition-spec
// manager refused the copy as a duplicate of a spec it holds (which may be another provider's
// copy, so it is never deleted on this provider's behalf).
struct templateCopy {
  dbs::AcqSpec tmpl;
  dbs::DbID id = 0;
};

class acquisitionSpecsSythesis {
 public:
  acquisitionSpecsSythesis(base::Duration period, std::shared_ptr<acqspecmgr::Interface> acqSpecMgr,
                           std::shared_ptr<ppm::Interface> providerManager,
                           std::shared_ptr<AcqSpecGetterInterface> acqSpecsGetter,
                           util::recoverable::ActionOnPanic actionOnPanic, base::Clock& clock)
      : invertorySyncInterval_(period),
        acqSpecMgr_(std::move(acqSpecMgr)),
        providerManager_(std::move(providerManager)),
        acqSpecsGetter_(std::move(acqSpecsGetter)),
        actionOnPanic_(std::move(actionOnPanic)),
        clock_(clock) {}

  // Runs a pass when `refresh` carries a request and each time the period has passed since the
  // last pass (or the start), until `ctx` ends.
  void periodicProvidersFetcher(const base::Context& ctx,
                                const base::Chan<std::monostate>& refresh);
  void ensureAcqSpecsSyncWithInventory();
  // Adds the templates a listed provider has no copy of yet (all of them for a new provider,
  // those whose addition failed before for a known one) and deletes the copies of providers that
  // are no longer listed. A provider whose copies are all gone is forgotten, so it gets fresh
  // copies should it return; a failed deletion is tried again at the next pass.
  void processProvidersAtThisInstance(const std::vector<ppm::Provider>& providers);

 private:
  void addMissingCopies(const ppm::Provider& provider, const std::vector<dbs::AcqSpec>& templates,
                        std::vector<templateCopy>& copies);
  // Deletes the copies of a provider that has left; keeps those whose deletion failed.
  void deleteCopies(std::vector<templateCopy>& copies);

  const base::Duration invertorySyncInterval_;
  const std::shared_ptr<acqspecmgr::Interface> acqSpecMgr_;
  const std::shared_ptr<ppm::Interface> providerManager_;
  const std::shared_ptr<AcqSpecGetterInterface> acqSpecsGetter_;
  const util::recoverable::ActionOnPanic actionOnPanic_;
  base::Clock& clock_;
  std::map<pcommon::RsrcId, std::vector<templateCopy>> existingProviders_;
};

}  // namespace peldor::acqspecscreator
