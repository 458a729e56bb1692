/*
 * Each REST operation gets a record that answers it, and all the records sit in one process-wide
 * set from which the API object takes its handlers. InstantiateHandlers fills that set by plain
 * assignment without a lock, so it has to finish before requests are served. The stores travel as
 * shared pointers copied into the records, which keeps them alive as long as the set holds those
 * records.
 */
#include "handlers/handlers.h"

#include <utility>

#include "handlers/handler_records.h"
#include "introspect/telemetry.h"

namespace peldor::handlers {
namespace {

// The handler field of a record: the record is shared by every copy of the field.
template <class Record>
auto secured(Record record) {
  // Handle is called through a pointer to const, so a record's Handle must be const; requests
  // running at once share the one record.
  return [r = std::make_shared<const Record>(std::move(record))](const auto& params,
                                                                 const PrincipalPtr& principal) {
    return r->Handle(params, principal);
  };
}

}  // namespace

HandlerInstances& TheHandlers() {
  static HandlerInstances handlers;
  return handlers;
}

void InstantiateHandlers(std::shared_ptr<dataaccess::CoreDataAccessInterface> coredb,
                         std::shared_ptr<dataaccess::StateDataAccessInterface> sttdb,
                         std::shared_ptr<dataaccess::TsDataAccessInterface> tsdb,
                         std::shared_ptr<acqspecmgr::Interface> acqSpecMgr,
                         std::shared_ptr<cntrsetmgr::Interface>) {
  // The three parameters are null after this line, so the records below take their stores from
  // repo.
  const repository repo{std::move(coredb), std::move(sttdb), std::move(tsdb)};
  HandlerInstances& h = TheHandlers();
  h.GetCounters = secured(getCounters{repo});
  h.GetProviders = secured(getProvidersHandler{repo});
  // Health takes no principal, so it does not go through secured and answers without credentials.
  h.GetOverallHealth = [](const ops::health::GetOverallHealthParams& params) {
    return getOverallHealthHandler{}.Handle(params);
  };
  h.GetLoggerLevel = secured(getLoggerLevelHandler{});
  h.SetLoggerLevel = secured(setLoggerLevelHandler{});
  h.GetDbsConfig = secured(getDbsConfigHandler{repo});
  h.GetDataDPs = secured(getDataDP{repo});
  h.GetDataTSs = secured(getDataTS{repo});
  h.CreateAcqSpec = secured(createAcqSpecHandler{acqSpecMgr});
  h.GetAcqSpecs = secured(getAcqSpecsHandler{acqSpecMgr});
  h.GetRsrcAddrs = secured(getRsrcAddrsHandler{
      introspect::GetOrCreateTelemetryCounter("handlers.getRsrcAddrs.ghosts"), repo});
  h.GetSingleRsrcAddr = secured(getSingleRsrcAddrHandler{
      introspect::GetOrCreateTelemetryCounter("handlers.getSingleRsrcAddrs.ghosts"), repo});
}

}  // namespace peldor::handlers
