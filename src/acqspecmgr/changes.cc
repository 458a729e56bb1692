// The four changes of the stored specs. Each runs its store, endpoint-handler and registration
// steps under the write lock and announces the change once the lock is released, so a slow
// listener never holds up a writer (DeleteAllAcqSpecs, which nobody calls in service, sends under
// the lock).
#include <optional>
#include <utility>

#include "acqspecmgr/logger.h"
#include "acqspecmgr/manager.h"
#include "acqspecmgr/spec_log.h"

namespace peldor::acqspecmgr {
namespace {

// Whether `list` already holds a resource list equal to `fcrSpec`.
bool holds(const std::vector<dbs::ResourceSpec>& list, const dbs::ResourceSpec& fcrSpec) {
  for (const dbs::ResourceSpec& held : list) {
    if (dbs::Equals(held, &fcrSpec)) return true;
  }
  return false;
}

}  // namespace

// Zero means that the caller gave no expiration. The default is worked out from the manager's
// clock, and any other value is left as it is.
void acqSpecMgr::fillZeroExpiration(dbs::AcqSpec& spec) {
  if (spec.Expiration != 0) return;
  tele.exprZero->Inc(1);
  spec.Expiration = defaultAcqSpecExpiration(clock, *tele.defaultTimeExceedsMax);
}

// Whether a spec other than `self` that is not done has the same first-class resources, so that
// they must stay registered. Callers hold the write lock and have already made their own change in
// the store. When the store cannot be read the answer is false, and the callers then unregister.
bool acqSpecMgr::_isFcrSpecFound(const dbs::ResourceSpec& fcrSpec, dbs::DbID self) {
  auto [specs, err] = readAllOrWarn();
  if (err) return false;
  for (const dbs::AcqSpec& spec : specs) {
    if (spec.Id == self || isDone(spec)) continue;
    if (dbs::Equals(spec.GetFcrSpec(), &fcrSpec)) return true;
  }
  return false;
}

// Besides storing the spec, this fills in the caller's record: expiration, both times and the
// internal flag. Validation comes first and without the lock, so a refused spec never holds up
// other writers.
base::Result<dbs::DbID> acqSpecMgr::Add(dbs::AcqSpec& spec) {
  debugSpec("Supplied AcqSpec", "acqSpec", spec);
  if (base::Error err = validate(spec, true)) return {0, err};
  base::Result<dbs::DbID> inserted;
  {
    base::WriteGuard lock(muxAcqSpecs);
    fillZeroExpiration(spec);
    spec.CreatedAt = now();
    spec.ModifiedAt = spec.CreatedAt;
    // Set before the insert so that the flag is stored with the spec; Update later compares
    // against the stored value.
    spec.Internal = funcIsInternalAcqSpec(spec);
    inserted = coredb->InsertAcqSpec(spec);
    // An internal spec is only stored: it has no endpoint call, expiration timer, registration or
    // event.
    if (!inserted.err && !spec.Internal) {
      commmgr->HandleCreateAcqSpec(spec);
      // The timer is moved only when this spec expires sooner than the time it is set for: with
      // exprSecs at 1000, an expiration of 900 resets it and one of 1100 does not.
      if (spec.Expiration < exprState.exprSecs) _updateAndResetTimer(&spec);
      // With the last expiration action at 500, a spec expiring at 500 registers nothing and one
      // expiring at 501 does.
      if (spec.Expiration > exprState.lastExprActionSecs) {
        dbs::ResourceSpec fcrSpec = spec.GetFcrSpec();
        if (!dbs::Empty(fcrSpec)) _handleFcrRegistrations({std::move(fcrSpec)});
      }
    }
  }
  if (inserted.err) {
    Loggers().Logger().Error("Error in Adding AcqSpec", plogger::Err(inserted.err));
    return inserted;
  }
  debugSpec("Inserted New AcqSpec", "acqSpec", spec);
  if (!spec.Internal) announce(acqspecevent::NEW, spec, "Issued NEW AcqSpec Event");
  return inserted;
}

base::Error acqSpecMgr::Update(dbs::AcqSpec& spec) {
  debugSpec("Supplied AcqSpec", "acqSpec", spec);
  if (base::Error err = validate(spec, false)) return err;
  // The spec as stored before, when the update changed its first-class resources.
  std::optional<dbs::AcqSpec> fcrChanged;
  // The lambda bounds the lock: each early return inside it releases the lock before the logging
  // and announcing below.
  base::Error err = [&]() -> base::Error {
    base::WriteGuard lock(muxAcqSpecs);
    // Read under the same lock as the write, so no other change by this manager comes between the
    // two.
    auto [stored, readErr] = readOne(spec.Id);
    if (readErr) return readErr;
    if (funcIsInternalAcqSpec(spec) != stored.Internal) {
      return base::Error::New("Error: Changing internal status on update is not allowed");
    }
    // Owner and creation time come from the stored spec, whatever the caller supplied.
    spec.UserID = stored.UserID;
    spec.CreatedAt = stored.CreatedAt;
    fillZeroExpiration(spec);
    spec.ModifiedAt = now();
    spec.Internal = stored.Internal;
    if (base::Error updateErr = coredb->UpdateAcqSpec(spec)) return updateErr;
    if (stored.Internal) return {};

    commmgr->HandleUpdateAcqSpec(spec);
    if (spec.Expiration != stored.Expiration) {
      tele.exprUpdate->Inc(1);
      _handleModOfAcqSpec(spec);
    }
    dbs::ResourceSpec oldFcr = stored.GetFcrSpec();
    dbs::ResourceSpec newFcr = spec.GetFcrSpec();
    const bool storedDone = isDone(stored);
    const bool updatedDone = isDone(spec);
    // Resources that another live spec shares stay registered; the updated spec itself is left out
    // of that search.
    const auto unregisterUnlessHeld = [&](dbs::ResourceSpec fcrSpec) {
      if (dbs::Empty(fcrSpec) || _isFcrSpecFound(fcrSpec, spec.Id)) return;
      _handleFcrUnregistrations({std::move(fcrSpec)});
    };
    const auto registerIfAny = [&](dbs::ResourceSpec fcrSpec) {
      if (!dbs::Empty(fcrSpec)) _handleFcrRegistrations({std::move(fcrSpec)});
    };
    // Going from list A to B drops A unless it is shared and registers B unless the spec is done.
    // With the list unchanged, only a switch between done and live matters: revived registers,
    // finished unregisters.
    if (!dbs::Equals(oldFcr, &newFcr)) {
      unregisterUnlessHeld(std::move(oldFcr));
      if (!updatedDone) registerIfAny(std::move(newFcr));
      // Moved from last, since the steps above still needed `stored`.
      fcrChanged = std::move(stored);
    } else if (storedDone && !updatedDone) {
      registerIfAny(std::move(newFcr));
    } else if (!storedDone && updatedDone) {
      unregisterUnlessHeld(std::move(newFcr));
    }
    return {};
  }();
  if (err) {
    Loggers().Logger().Error("Error in updating AcqSpec", plogger::Err(err));
    return err;
  }
  Loggers().Logger().Debug("Updated AcqSpec");
  // Sent before MODIFIED and with the old spec, so listeners learn which resources went away
  // before they see the new ones.
  if (fcrChanged) {
    announce(acqspecevent::EDeletedFCR, *fcrChanged, "Issued EDeletedFCR AcqSpecEvent");
  }
  if (!spec.Internal) announce(acqspecevent::MODIFIED, spec, "Issued Modified AcqSpecEvent");
  return {};
}

base::Error acqSpecMgr::DeleteByDbID(dbs::DbID id) {
  dbs::AcqSpec deleted;
  base::Error err = [&]() -> base::Error {
    base::WriteGuard lock(muxAcqSpecs);
    base::Result<dbs::AcqSpec> read = readOne(id);
    if (read.err) return read.err;
    deleted = std::move(read.value);
    if (base::Error delErr = coredb->DeleteAcqSpecById(id).err) return delErr;
    if (deleted.Internal) {
      // Internal deletions are announced to no listener; their ids are kept here instead.
      delAcqSpecs.insert(id);
      return {};
    }
    commmgr->HandleDeleteAcqSpec(deleted);
    _handleDelOfAcqSpec(deleted);
    dbs::ResourceSpec fcrSpec = deleted.GetFcrSpec();
    if (!dbs::Empty(fcrSpec) && !_isFcrSpecFound(fcrSpec, id)) {
      _handleFcrUnregistrations({std::move(fcrSpec)});
    }
    return {};
  }();
  if (err) {
    Loggers().Logger().Debug("Error in Deleting AcqSpec", plogger::Err(err));
    return err;
  }
  debugSpec("Deleted AcqSpec", "Spec", deleted);
  if (!deleted.Internal) announce(acqspecevent::DELETED, deleted, "Deleted AcqSpec");
  return {};
}

base::Error acqSpecMgr::DeleteAllAcqSpecs() {
  base::WriteGuard lock(muxAcqSpecs);
  // Read before the deletion, because the handler calls and events below need the full specs.
  auto [specs, readErr] = readAll();
  if (readErr) return readErr;
  auto [count, delErr] = coredb->DeleteAllAcqSpecs();
  if (delErr) return delErr;
  Loggers().Logger().Debug("Deleted all the AcqSpecs from db",
                           plogger::Int("numberOfDelAcqSpecs", count));
  std::vector<dbs::ResourceSpec> fcrSpecs;
  for (const dbs::AcqSpec& spec : specs) {
    commmgr->HandleDeleteAcqSpec(spec);
    dbs::ResourceSpec fcrSpec = spec.GetFcrSpec();
    // Specs sharing one list add it once, so it is unregistered once. No search for other holders
    // is needed, as no spec is left.
    if (!dbs::Empty(fcrSpec) && !holds(fcrSpecs, fcrSpec)) fcrSpecs.push_back(std::move(fcrSpec));
    announce(acqspecevent::DELETED, spec, "Deleted AcqSpec");
  }
  if (!fcrSpecs.empty()) _handleFcrUnregistrations(fcrSpecs);
  _updateAndResetTimer(nullptr);
  return {};
}

}  // namespace peldor::acqspecmgr
