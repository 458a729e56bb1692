/*
 * Lets code that knows only dataaccess::CoreDataAccessInterface, such as the cache
 * synchronisation, work on a dbs::CoreDB handle. NewPgCoreStore wraps the handle and returns it as
 * the interface, so the class itself stays private to this translation unit. The wrapper keeps no
 * state besides the shared handle and adds no check, lock or log line, so the errors and
 * concurrency rules a caller meets are those of CoreDB.
 */
#include <utility>

#include "dataaccessmgr/mixedmode/pg_stores.h"

namespace peldor::dataaccessmgr::mixedmode {
namespace {

using dbs::DbID;

class pgCoreStore final : public dataaccess::CoreDataAccessInterface {
 public:
  explicit pgCoreStore(std::shared_ptr<dbs::CoreDB> db) : db_(std::move(db)) {}

  base::Result<int64_t> DeleteAcqSpecById(DbID id) override { return db_->DeleteAcqSpecById(id); }
  base::Result<int64_t> DeleteAllAcqSpecs() override { return db_->DeleteAllAcqSpecs(); }
  base::Result<dbs::AcqSpec> GetAcqSpecById(DbID id) override { return db_->GetAcqSpecById(id); }
  // offsetID is an id to start after, not a number of rows to skip. With stored ids 1, 2 and 5 and
  // a limit of 2, offset 0 gives 1 and 2, and passing the last id seen, 2, gives 5.
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecPaginated(int limit, DbID offsetID) override {
    return db_->GetAcqSpecPaginated(limit, offsetID);
  }
  base::Result<std::vector<dbs::AcqSpec>> GetAcqSpecs() override { return db_->GetAcqSpecs(); }
  // The reference is mutable because the store writes the new id through it. The result can hold
  // an id and an error together, so a caller has to test the error and not the id.
  base::Result<DbID> InsertAcqSpec(dbs::AcqSpec& acqSpec) override {
    return db_->InsertAcqSpec(acqSpec);
  }
  base::Error UpdateAcqSpec(const dbs::AcqSpec& acqSpec) override {
    return db_->UpdateAcqSpec(acqSpec);
  }

  base::Result<int64_t> DeleteAllCounterSets() override { return db_->DeleteAllCounterSets(); }
  base::Result<dbs::CounterSet> GetCounterSetByID(DbID id) override {
    return db_->GetCounterSetByID(id);
  }
  base::Result<std::vector<dbs::CounterSet>> GetCounterSets() override {
    return db_->GetCounterSets();
  }
  base::Result<DbID> InsertCounterSet(dbs::CounterSet& cntrset) override {
    return db_->InsertCounterSet(cntrset);
  }

  // Closes the shared handle itself, so every other holder of the same CoreDB is affected too.
  base::Error CloseCoreDB() override { return db_->CloseCoreDB(); }
  base::Result<int64_t> DeleteAllEndpointSpecs() override { return db_->DeleteAllEndpointSpecs(); }
  base::Result<int64_t> DeleteEndpointSpecs(std::string_view userID,
                                            std::span<const DbID> dbids) override {
    return db_->DeleteEndpointSpecs(userID, dbids);
  }
  // The handle returns a reference to its own string; returning by value here copies it, so the
  // caller's text outlives the handle.
  std::string GetCoreDBRevision() override { return db_->GetCoreDBRevision(); }
  pcommon::HealthStatus GetCoreDatastoreHealth() override { return db_->GetCoreDatastoreHealth(); }
  base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> GetEndpointSpecs() override {
    return db_->GetEndpointSpecs();
  }
  int64_t GetPortOfCoreDb() override { return db_->GetPortOfCoreDb(); }
  base::Result<DbID> InsertEndpointSpec(std::string_view userID,
                                        dbs::EndpointSpec& endpointSpec) override {
    return db_->InsertEndpointSpec(userID, endpointSpec);
  }
  base::Error UpdateEndpointSpec(std::string_view userID,
                                 const dbs::EndpointSpec& endpointSpec) override {
    return db_->UpdateEndpointSpec(userID, endpointSpec);
  }

 private:
  std::shared_ptr<dbs::CoreDB> db_;
};

}  // namespace

std::shared_ptr<dataaccess::CoreDataAccessInterface> NewPgCoreStore(
    std::shared_ptr<dbs::CoreDB> coredb) {
  return std::make_shared<pgCoreStore>(std::move(coredb));
}

}  // namespace peldor::dataaccessmgr::mixedmode
