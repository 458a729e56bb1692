/*
 * Answers counter-set lookups straight from the store, with no copy kept in memory, and fills an
 * empty store at start-up. New seeds before it returns the manager, so callers never get one whose
 * seeding failed. A failed read later on becomes a log record and an empty answer, while a failure
 * during start-up is thrown.
 */
#include "cntrsetmgr/cntrsetmgr.h"

#include <utility>

#include "base/errors/panic.h"
#include "cntrsetmgr/default_sets.h"
#include "cntrsetmgr/logger.h"
#include "util/recoverable/recoverable.h"

namespace peldor::cntrsetmgr {
namespace {

class cntrSetMgr final : public Interface {
 public:
  explicit cntrSetMgr(std::shared_ptr<dataaccess::CntrSetDataInterface> coredb)
      : coredb_(std::move(coredb)) {}

  std::vector<dbs::CounterSet> RetrieveAll() override {
    auto [sets, err] = coredb_->GetCounterSets();
    if (err) {
      Loggers().Logger().Error("Error retrieving CntrSets.", plogger::Err(err));
      return {};
    }
    // A structured binding is not moved implicitly on return; without the move the whole vector
    // would be copied.
    return std::move(sets);
  }

  std::optional<dbs::CounterSet> RetrieveByID(dbs::DbID id) override {
    auto [set, err] = coredb_->GetCounterSetByID(id);
    if (err) {
      Loggers().Logger().Error("Error retrieving CntrSet.", plogger::Err(err));
      return std::nullopt;
    }
    return std::move(set);
  }

  // Seeds the default sets unless the store holds a set already, whichever it is.
  void seed() {
    auto [stored, err] = coredb_->GetCounterSets();
    if (err) throw base::Panic(err);
    if (!stored.empty()) return;
    // The order matters: the store hands out ascending ids, so hosts come first.
    for (const dbs::CounterSet* defaults : {&hostCounterSet(), &vmCounterSet(), &dvsCounterSet()}) {
      // Inserts a copy, which keeps the shared default set unchanged.
      dbs::CounterSet set = *defaults;
      if (base::Error insertErr = coredb_->InsertCounterSet(set).err) {
        throw base::Panic(insertErr);
      }
    }
  }

 private:
  std::shared_ptr<dataaccess::CntrSetDataInterface> coredb_;
};

}  // namespace

std::shared_ptr<Interface> New(std::shared_ptr<dataaccess::CntrSetDataInterface> data) {
  if (!data) throw base::Panic(util::recoverable::NilArgumentsError());
  Loggers().Logger().Info("Instantiating Interface");
  auto mgr = std::make_shared<cntrSetMgr>(std::move(data));
  mgr->seed();
  Loggers().Logger().Info("CounterSets inserted via Data Access Manager");
  return mgr;
}

}  // namespace peldor::cntrsetmgr
