/*
 * Presents a dbs::Tsdb handle as dataaccess::TsDataAccessInterface, obtained through NewPgTsStore.
 * Most calls go straight to the handle; the exceptions are the close, which logs first, and the
 * partition calls, which convert between the interface's types and the store's. The partition
 * token links two calls: GetTimeToDropPartitionSecs gives out the handle of a table, and
 * DropPartitionsIfExpired turns a token back into such a handle.
 */
#include <tuple>
#include <utility>

#include "dataaccessmgr/mixedmode/logger.h"
#include "dataaccessmgr/mixedmode/pg_stores.h"
#include "dbs/tsdb.h"

namespace peldor::dataaccessmgr::mixedmode {
namespace {

using dbs::DbID;

class pgTsStore final : public dataaccess::TsDataAccessInterface {
 public:
  explicit pgTsStore(std::shared_ptr<dbs::Tsdb> db) : db_(std::move(db)) {}

  base::Error CloseTsDB(const std::function<void()>& preCloseChores) override {
    // Logged before the close starts, so the line shows an attempt and appears even when the close
    // returns an error.
    Loggers().Logger().Info("Closing database TsDB instance in mixed mode");
    // The chores are not run here but handed to the store along with the close.
    return db_->CloseTsDB(preCloseChores);
  }
  dbs::TsdbConfig Config() override { return db_->Config(); }
  // The store logs a failed drop itself; the partition stays for the next round.
  void DropPartitionsIfExpired(dataaccess::PartitionToken ptr) override {
    // The interface method returns void, so the store's result is dropped explicitly through
    // std::ignore. The cast reverses the conversion made in GetTimeToDropPartitionSecs, so only a
    // token that came from this store is meaningful.
    std::ignore = db_->DropPartitionsIfExpired(static_cast<dbs::tsdbTableHandle>(ptr));
  }
  base::Error FlushBuffers() override { return db_->FlushBuffers(); }
  // Data points reach the caller through the visitor; the return value carries only an error. A
  // visitor may therefore have seen some points before an error comes back.
  base::Error GetData(bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                      const std::vector<DbID>& cntredIds, int64_t tsStart, int64_t tsEndExclusive,
                      const dataaccess::DataPointVisitor& processDataPoint) override {
    return db_->GetData(orderBy, rsrcaddrIds, cntredIds, tsStart, tsEndExclusive, processDataPoint);
  }
  // The offset comes before the limit here, but SelectRsrcAddrsPage takes the limit first. Both
  // are integers that convert implicitly, so a swapped pair compiles.
  base::Error GetDataPage(bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                          const std::vector<DbID>& cntredIds, int64_t tsStart,
                          int64_t tsEndExclusive, int64_t offset, int limit,
                          const dataaccess::DataPointVisitor& processDataPoint) override {
    return db_->GetDataPage(orderBy, rsrcaddrIds, cntredIds, tsStart, tsEndExclusive, offset, limit,
                            processDataPoint);
  }
  int64_t GetPortOfTsDb() override { return db_->GetPortOfTsDb(); }
  base::Result<std::vector<dbs::DbsRsrcId>> GetRsrcAddr(DbID raId) override {
    return db_->GetRsrcAddr(raId);
  }
  dataaccess::TimeToDropPartition GetTimeToDropPartitionSecs() override {
    const dbs::timeToDropPartition t = db_->GetTimeToDropPartitionSecs();
    // The order matters in this positional initialisation: seconds first, then the handle.
    return {t.seconds, t.handle};
  }
  std::string GetTsDBRevision() override { return db_->GetTsDBRevision(); }
  // Returns nothing, so a caller learns of no ingest failure from this call.
  void IngestSpData(base::Time timestamp, const std::vector<statsprovider::Snapshot>& snapshots,
                    bool buffered) override {
    db_->IngestSpData(timestamp, snapshots, buffered);
  }
  base::Error InsertDataPoint(const dbs::DataPoint& dp) override {
    return db_->InsertDataPoint(dp);
  }
  int64_t RetentionTimeSec() override { return db_->RetentionTimeSec(); }
  base::Result<std::vector<int64_t>> SelectRsrcAddrs(
      const std::vector<std::string>& types, const std::vector<pcommon::RsrcId>& rsrcIds) override {
    return db_->SelectRsrcAddrs(types, rsrcIds);
  }
  base::Result<std::vector<int64_t>> SelectRsrcAddrsPage(
      const std::vector<std::string>& types, const std::vector<pcommon::RsrcId>& rsrcIds, int limit,
      int64_t offset) override {
    return db_->SelectRsrcAddrsPage(types, rsrcIds, limit, offset);
  }
  bool SetRetentionTime(int64_t retentionSecs) override {
    return db_->SetRetentionTime(retentionSecs);
  }

 private:
  std::shared_ptr<dbs::Tsdb> db_;
};

}  // namespace

std::shared_ptr<dataaccess::TsDataAccessInterface> NewPgTsStore(std::shared_ptr<dbs::Tsdb> tsdb) {
  return std::make_shared<pgTsStore>(std::move(tsdb));
}

}  // namespace peldor::dataaccessmgr::mixedmode
