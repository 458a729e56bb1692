// Provider query summary rows: one per realised query, written after its creation, deleted
// before its removal, read back at start.
#include <utility>

#include "base/errors/panic.h"
#include "plogger/field.h"
#include "qcontroller/controller.h"
#include "qcontroller/logger.h"
#include "qcontroller/summary_row.h"

namespace peldor::qcontroller {

void _queryController::addToSummaryDB(const QuerySpec& spec) {
  const plogger::Plogger log = Loggers().Logger();
  const dbs::DbID providerID = config_.ProviderManager->GetDbID(spec.Provider());
  if (providerID == 0) {
    log.Warn(
        "The provider manager doesn't know a provider. Query Spec will not be added to summary "
        "table",
        plogger::String("provider", spec.Provider().String()));
    return;
  }
  dbs::PrvdrQrySmry row = summaryRowOf(spec, providerID);
  auto [rowID, err] = config_.SummaryRW->UpsertPrvdrQsmry(&row);
  if (err) {
    log.Error("Error upserting query spec into summary table", plogger::Err(err));
    tele_.summaryRWError->Inc(1);
    return;
  }
  log.Debug("Upstered summary table", plogger::Int("dbid", rowID));
}

void _queryController::deleteFromSummaryDB(const QuerySpec& spec) {
  const dbs::DbID providerID = config_.ProviderManager->GetDbID(spec.Provider());
  if (providerID == 0) {
    Loggers().Logger().Warn(
        "The provider manager doesn't know a provider. Cascading db delete must have taken care "
        "of this",
        plogger::String("provider", spec.Provider().String()));
    return;
  }
  if (const base::Error err =
          config_.SummaryRW->DeletePrvdrQsmry(providerID, spec.QueryID().str())) {
    tele_.summaryRWError->Inc(1);
    Loggers().Logger().Error("Error deleting from summary table", plogger::Err(err));
  }
}

void _queryController::loadQuerySummaries() {
  const plogger::Plogger log = Loggers().Logger();
  auto [rows, err] = config_.SummaryRW->SelectPrvdrQsmry(0, "");
  if (err) throw base::Panic(err);
  if (rows.empty()) log.Info("No query summaries");
  for (const dbs::PrvdrQrySmry& row : rows) {
    pcommon::RsrcId provider = config_.ProviderManager->GetRsrcID(row.ProviderId);
    // The row stays: its provider may come back, or the store drops it with the provider.
    if (provider.IsEmpty()) continue;
    // False for a second row of the same provider and content: the first one stands.
    std::ignore = collection_.add(summary2spec(row, std::move(provider)));
  }
  log.Info("Finished loading query summaries",
           plogger::Int("num-summaries", static_cast<int64_t>(rows.size())));
}

}  // namespace peldor::qcontroller
