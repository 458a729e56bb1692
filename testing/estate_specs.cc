/*
 * Fills a core database with the counter sets and acquisition specs that a simulated estate needs.
 * The counter-set manager is built once for its effect on the store, then the host set and the
 * virtual-machine set are resolved to ids. Those ids go into copies of one base spec, made host by
 * host. Inserts that hit a unique conflict count as success, and the row already present is used.
 * The first other error ends the run, and rows written before it stay in the store.
 */
#include "testing/estate_specs.h"

#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "cntrsetmgr/cntrsetmgr.h"
#include "cntrsetmgr/default_sets.h"
#include "dataaccess/dataaccess.h"
#include "dbs/dbpq/dbpq_error.h"
#include "pcommon/query_predicate.h"
#include "pcommon/rsrc_type.h"

namespace peldor::testing {
namespace {

using base::Error;
using dbs::DbID;

// 604800 seconds, the lifetime given to specs when the options leave the expiration at 0.
constexpr std::int64_t kWeekSecs = 7 * 24 * 3600;

// The counter-set part of the core database, which is all the counter-set manager needs.
class coreDbCounterSets final : public dataaccess::CntrSetDataInterface {
 public:
  explicit coreDbCounterSets(dbs::CoreDB& coredb) : coredb_(coredb) {}

  base::Result<int64_t> DeleteAllCounterSets() override { return coredb_.DeleteAllCounterSets(); }
  base::Result<dbs::CounterSet> GetCounterSetByID(DbID id) override {
    return coredb_.GetCounterSetByID(id);
  }
  base::Result<std::vector<dbs::CounterSet>> GetCounterSets() override {
    return coredb_.GetCounterSets();
  }
  base::Result<DbID> InsertCounterSet(dbs::CounterSet& cntrset) override {
    return coredb_.InsertCounterSet(cntrset);
  }

 private:
  // Borrowed, not owned: the database must outlive this adapter, although the adapter itself is
  // handed over in a shared_ptr.
  dbs::CoreDB& coredb_;
};

// An error of another kind makes the cast yield null, so it counts as a real failure and not as a
// conflict.
bool IsConflict(const Error& err) {
  const dbs::DbpqError* e = err.As<dbs::DbpqError>();
  return e != nullptr && e->code == dbs::kCodeInsertUniqueConflict;
}

// The id of the stored set equal to `set`, stored now if there is none.
base::Result<DbID> SetId(dbs::CoreDB& coredb, dbs::CounterSet set) {
  auto [id, err] = coredb.InsertCounterSet(set);
  // On a conflict the insert's id is still used: it is taken as the id of the equal set already
  // stored.
  if (err && !IsConflict(err)) return {0, err};
  return {id, {}};
}

// The estate's VM counters as a set, or the default VM set when that names them all.
dbs::CounterSet VmSetOf(const QbxEstate& estate) {
  const dbs::CounterSet& defaults = cntrsetmgr::vmCounterSet();
  std::set<std::string> named;
  for (const dbs::AcqSpecCidMid& c : *defaults.Counters) named.insert(c.CID);
  std::vector<dbs::AcqSpecCidMid> counters;
  bool allNamed = true;
  for (const QbxCatalogue::Entry& e : estate.catalogue()->entries()) {
    if (e.counter.level != QbxLevel::kVm) continue;
    counters.push_back({.CID = e.counter.id});
    allNamed = allNamed && named.contains(e.counter.id);
  }
  // Also true when the estate has no VM counter at all. With defaults {A, B}, an estate of {A}
  // gets the defaults, while one of {A, C} gets a new set of exactly {A, C}, without B.
  if (allNamed) return defaults;
  return {.Counters = std::move(counters), .Memo = "the virtual-machine counters of the estate"};
}

dbs::ResourceIdSpec HostResource(const std::string& host) {
  return {{pcommon::RsrcTypeHost, host, "moid"}, std::string(pcommon::QueryPredicateEqual)};
}

// Stores `spec`; an equal stored spec stays, with the later of the two expirations.
base::Result<dbs::AcqSpec> Store(dbs::CoreDB& coredb, dbs::AcqSpec spec) {
  auto [id, err] = coredb.InsertAcqSpec(spec);
  if (!err) return {std::move(spec), {}};
  if (!IsConflict(err)) return {{}, err};
  auto [stored, getErr] = coredb.GetAcqSpecById(id);
  if (getErr) return {{}, getErr};
  // With 1000 stored, a new expiration of 2000 is written back together with ModifiedAt; with 3000
  // stored, nothing is written. Owner, memo and creation time stay those of the stored spec.
  if (stored.Expiration < spec.Expiration) {
    stored.Expiration = spec.Expiration;
    stored.ModifiedAt = spec.ModifiedAt;
    if (Error updateErr = coredb.UpdateAcqSpec(stored)) return {{}, updateErr};
  }
  return {std::move(stored), {}};
}

}  // namespace

base::Result<std::vector<dbs::AcqSpec>> SeedEstateSpecs(dbs::CoreDB& coredb,
                                                        const QbxEstate& estate,
                                                        const EstateSpecOptions& options) {
  // The manager seeds the default sets when the store has none, and throws when it cannot.
  try {
    // Must come before the SetId calls: a set inserted by them would make the store non-empty, and
    // the default sets would then not be seeded.
    std::ignore = cntrsetmgr::New(std::make_shared<coreDbCounterSets>(coredb));
  } catch (const std::exception& e) {
    return {{}, Error::New(std::string("cannot seed the default counter sets: ") + e.what())};
  }
  auto [hostSet, hostErr] = SetId(coredb, cntrsetmgr::hostCounterSet());
  if (hostErr) return {{}, hostErr};
  auto [vmSet, vmErr] = SetId(coredb, VmSetOf(estate));
  if (vmErr) return {{}, vmErr};

  // Read once, so that the specs of one run share their creation time and default expiration.
  const std::int64_t now = std::time(nullptr);
  dbs::AcqSpec base;
  base.IntervalSecs = options.interval_secs;
  base.Expiration = options.expiration != 0 ? options.expiration : now + kWeekSecs;
  base.UserID = options.user;
  base.CreatedAt = now;
  base.ModifiedAt = now;

  std::vector<dbs::AcqSpec> stored;
  for (const QbxEstateHost& host : estate.hosts()) {
    std::vector<dbs::AcqSpec> specs;
    if (options.host_specs) {
      // This reference ends with its block, before the next emplace_back can reallocate the vector
      // and leave it dangling.
      dbs::AcqSpec& spec = specs.emplace_back(base);
      spec.Counters.CounterSet = hostSet;
      spec.Resources = std::vector{HostResource(host.id)};
      spec.Memo = "host counters of " + host.id;
    }
    if (options.vm_specs) {
      dbs::AcqSpec& spec = specs.emplace_back(base);
      spec.Counters.CounterSet = vmSet;
      spec.Resources = std::vector{HostResource(host.id),
                                   dbs::ResourceIdSpec{{pcommon::RsrcTypeVM, "", "moid"},
                                                       std::string(pcommon::QueryPredicateAll)}};
      spec.Memo = "virtual-machine counters of every machine of " + host.id;
    }
    for (dbs::AcqSpec& spec : specs) {
      auto [kept, err] = Store(coredb, std::move(spec));
      // The list built so far is dropped here, but its rows remain; a later run meets them as
      // conflicts and carries on.
      if (err) return {{}, err};
      stored.push_back(std::move(kept));
    }
  }
  return {std::move(stored), {}};
}

}  // namespace peldor::testing
