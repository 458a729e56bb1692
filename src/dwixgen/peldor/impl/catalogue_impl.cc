/*
 * Builds each catalogue in one pass: read the whole list from the store, make a summary for each
 * row, and move the row's strings across. A store error ends the call before any summary is made
 * and goes through one helper that splits it into a log entry and a client message. The push-data
 * formats come from a constant table instead, so that list has no failure path. The services keep
 * nothing between calls.
 */
#include "dwixgen/peldor/impl/catalogue_impl.h"

#include <optional>
#include <string>

#include "dwix/common/localized_error.h"
#include "dwix/util/push_data_formats.h"
#include "dwixgen/peldor/impl/logger.h"
#include "plogger/field.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

// Logs a store failure with its cause and makes the service's answer, which leaves it out.
base::Error StoreFailure(const dwixruntime::core::ExecutionContextPtr& ctx, std::string_view log,
                         const base::Error& cause, std::string_view msgId) {
  // The cause is written here because the answer built next carries only the message id; after
  // this return it is gone.
  Loggers().Logger().Error(log, plogger::Err(cause));
  return dwix::common::NewLocalizedError(ctx, dwix::common::kErrorTypeError, msgId, std::nullopt);
}

}  // namespace

base::Result<std::vector<MetricsSummary>> MetricsImpl::List(
    const dwixruntime::core::ExecutionContextPtr& ctx) {
  auto [metrics, err] = repo_->Sttdb->GetAllMetrics();
  if (err) {
    return {{}, StoreFailure(ctx, "could not get metrics from database", err, kMetricsListFailed)};
  }
  std::vector<MetricsSummary> summaries(metrics.size());
  // Sized up front and filled by index, so summaries keep the store's order; the local rows are
  // not needed again and give up their strings.
  for (size_t i = 0; i < metrics.size(); ++i) summaries[i].Metric = std::move(metrics[i]);
  return {std::move(summaries), {}};
}

base::Result<std::vector<ProvidersSummary>> ProvidersImpl::List(
    const dwixruntime::core::ExecutionContextPtr& ctx) {
  auto [providers, err] = repo_->Sttdb->GetProviders();
  if (err) {
    return {
        {},
        StoreFailure(ctx, "could not list providers from database.", err, kProvidersListFailed)};
  }
  const plogger::Plogger log = Loggers().Logger();
  std::vector<ProvidersSummary> summaries(providers.size());
  for (size_t i = 0; i < providers.size(); ++i) {
    // Not const, because the strings are moved out of the row below.
    dbs::Provider& p = providers[i];
    // Must stay ahead of the moves: afterwards the id value and metadata would no longer be there
    // to log.
    log.Debug("dbs Provider", plogger::String("idValue", p.RsrcId.IdValue),
              plogger::String("metadata", p.Metadata));
    ProvidersSummary& s = summaries[i];
    s.Id = RowIdText(p.Id);
    s.IdValue = std::move(p.RsrcId.IdValue);
    s.Type_ = std::move(p.RsrcId.RsrcType.value);
    s.Scheme = std::move(p.RsrcId.Scheme);
    s.Metadata = std::move(p.Metadata);
    s.TrackingSn = p.TrackingSn;
  }
  return {std::move(summaries), {}};
}

base::Result<std::vector<PushDataFormatsSummary>> PushDataFormatsImpl::List(
    const dwixruntime::core::ExecutionContextPtr&) {
  std::vector<PushDataFormatsSummary> summaries(dwix::util::SupportedPushDataFormats.size());
  for (size_t i = 0; i < summaries.size(); ++i) {
    // The summary owns its text, so the table entry is copied rather than moved.
    summaries[i].DataFormat = std::string(dwix::util::SupportedPushDataFormats[i]);
  }
  return {std::move(summaries), {}};
}

base::Result<std::vector<ResourceTypesSummary>> ResourceTypesImpl::List(
    const dwixruntime::core::ExecutionContextPtr& ctx) {
  auto [types, err] = repo_->Sttdb->GetAllRsrcTypes();
  if (err) {
    return {{},
            StoreFailure(ctx, "could not get resource types from database", err,
                         kResourceTypesListFailed)};
  }
  std::vector<ResourceTypesSummary> summaries(types.size());
  // One summary for each row the store returns; repeated types would be repeated here, as nothing
  // is filtered.
  for (size_t i = 0; i < types.size(); ++i) summaries[i].Type_ = std::move(types[i].value);
  return {std::move(summaries), {}};
}

}  // namespace peldor::dwixgen::peldor::impl
