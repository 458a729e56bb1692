/*
 * Keeps the specs in the acquisition-spec manager in step with the provider list. Each pass builds
 * a new table from the old one: listed providers carry their copies over and get the missing ones,
 * then the providers left behind have theirs deleted. The table lives only in memory and starts
 * empty with each creator.
 */
#include "acqspecscreator/providers_sync.h"

#include <algorithm>
#include <string>

#include "acqspecscreator/logger.h"
#include "base/json/encode.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "plogger/field.h"

namespace peldor::acqspecscreator {
namespace {

// A spec that cannot be encoded is logged as null, so the message itself is not lost.
plogger::Field specField(const dbs::AcqSpec& spec) {
  auto [text, err] = base::json::Marshal(spec);
  return plogger::Any("acq_spec", err ? "null" : text);
}

// The template's copy for one provider: its first "HOST" resource names the provider; scheme
// and predicate stay as the template has them.
dbs::AcqSpec copyFor(const dbs::AcqSpec& tmpl, const ppm::Provider& provider) {
  // A deep copy, because the template must stay as it was read: it is recorded beside the copy's
  // id and compared at later passes.
  dbs::AcqSpec copy = tmpl.DeepCopy();
  if (copy.Resources) {
    auto host =
        std::find_if(copy.Resources->begin(), copy.Resources->end(),
                     [](const dbs::ResourceIdSpec& r) { return r.RsrcId.RsrcType == "HOST"; });
    if (host != copy.Resources->end()) host->RsrcId.IdValue = provider.RsrcID.IdValue;
  }
  return copy;
}

// Compares whole templates. An edited template therefore counts as a new one and gets another
// copy, while the copy of its former version stays until the provider leaves.
bool settled(const std::vector<templateCopy>& copies, const dbs::AcqSpec& tmpl) {
  return std::any_of(copies.begin(), copies.end(),
                     [&](const templateCopy& c) { return c.tmpl == tmpl; });
}

}  // namespace

void acquisitionSpecsSythesis::periodicProvidersFetcher(const base::Context& ctx,
                                                        const base::Chan<std::monostate>& refresh) {
  auto pass =
      util::recoverable::Func([this] { ensureAcqSpecsSyncWithInventory(); }, actionOnPanic_);
  base::Timer timer(invertorySyncInterval_, clock_);
  base::Select sel;
  sel.Recv(refresh);
  sel.Recv(timer.C());
  for (;;) {
    if (sel.Wait(ctx).Ended()) {
      timer.Stop();
      return;
    }
    pass();
    // The period counts from the end of the latest pass, whatever started it. With 60 s, a refresh
    // at 50 s puts the next timed pass 60 s after that one ends.
    timer.Reset(invertorySyncInterval_);
  }
}

void acquisitionSpecsSythesis::ensureAcqSpecsSyncWithInventory() {
  processProvidersAtThisInstance(providerManager_->GetAll());
}

void acquisitionSpecsSythesis::processProvidersAtThisInstance(
    const std::vector<ppm::Provider>& providers) {
  auto [templates, err] = acqSpecsGetter_->GetLatestAcqSpecs();
  if (err) {
    Loggers().Logger().Error("Failed to get latest acquisition specs", plogger::Err(err));
    // Leaves before the table is touched, so deletions for departed providers wait for a later
    // pass too.
    return;
  }
  std::map<pcommon::RsrcId, std::vector<templateCopy>> current;
  for (const ppm::Provider& provider : providers) {
    std::vector<templateCopy> copies;
    if (auto known = existingProviders_.find(provider.RsrcID); known != existingProviders_.end()) {
      copies = std::move(known->second);
    }
    addMissingCopies(provider, templates, copies);
    current[provider.RsrcID] = std::move(copies);
  }
  for (auto& [provider, copies] : existingProviders_) {
    if (current.contains(provider)) continue;
    deleteCopies(copies);
    // Only copies whose deletion failed are carried over; an entry with none left is dropped.
    if (!copies.empty()) current[provider] = std::move(copies);
  }
  existingProviders_ = std::move(current);
}

void acquisitionSpecsSythesis::addMissingCopies(const ppm::Provider& provider,
                                                const std::vector<dbs::AcqSpec>& templates,
                                                std::vector<templateCopy>& copies) {
  for (const dbs::AcqSpec& tmpl : templates) {
    if (settled(copies, tmpl)) continue;
    dbs::AcqSpec copy = copyFor(tmpl, provider);
    auto [id, err] = acqSpecMgr_->Add(copy);
    if (err) {
      Loggers().Logger().Error("Failed to add acquisition spec to acqspecmgr", plogger::Err(err),
                               specField(copy));
      // A duplicate comes back with the stored spec's id: the provider has what it needs.
      if (id != 0) copies.push_back({tmpl, 0});
      // An error with id 0 records nothing, so this template is offered again at the next pass.
      continue;
    }
    Loggers().Logger().Info("AcqSpec inserted into acqspecmgr", specField(copy),
                            plogger::Int("id", id));
    copies.push_back({tmpl, id});
  }
}

void acquisitionSpecsSythesis::deleteCopies(std::vector<templateCopy>& copies) {
  std::erase_if(copies, [this](const templateCopy& c) {
    // The entry is dropped without asking the manager, as this provider has no spec of its own
    // behind it.
    if (c.id == 0) return true;
    if (base::Error err = acqSpecMgr_->DeleteByDbID(c.id)) {
      Loggers().Logger().Error("Failed to delete acquisition spec from acqspecmgr",
                               plogger::Err(err), plogger::Int("acq_spec_id", c.id));
      return false;
    }
    Loggers().Logger().Info("AcqSpec deleted from acqspecmgr", plogger::Int("id", c.id));
    return true;
  });
}

}  // namespace peldor::acqspecscreator
