/*
 * Turns the raw bytes of a discovery answer into the map that durvEndpointTable::replace takes.
 * The JSON is first decoded into records of its own, whose field tags name the members read;
 * entries of other appliances are then dropped, and what is left is checked and moved field by
 * field into endpointDetail. No state is kept between calls. A fault in the JSON fails the whole
 * answer, while an entry lacking a target or a path costs only itself.
 */
#include "collectionmgr/durv_discovery_parse.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "collectionmgr/logger.h"
#include "plogger/field.h"

namespace peldor::collectionmgr {

struct durvLabels {
  std::string MetricsPath;
  std::string ClusterName;
  std::string ClusterID;
};
PELDOR_RECORD(durvLabels, "collectionmgr", PELDOR_FIELD(MetricsPath, R"(json:"__metrics_path__")"),
              PELDOR_FIELD(ClusterName, R"(json:"cluster_name")"),
              PELDOR_FIELD(ClusterID, R"(json:"cluster_id")"))

struct durvProviderIdentifier {
  std::optional<pcommon::ResourceID> Provider;
  std::optional<pcommon::ResourceID> Appliance;
};
PELDOR_RECORD(durvProviderIdentifier, "collectionmgr", PELDOR_FIELD(Provider, R"(json:"provider")"),
              PELDOR_FIELD(Appliance, R"(json:"appliance")"))

struct durvProvider {
  std::vector<std::string> Targets;
  std::optional<durvLabels> Labels;
  std::string BearerToken;
  // Stays 0 when the answer has no such member; the entry is still kept, and the table then logs
  // the endpoint and does not schedule it.
  int64_t CollectionInterval = 0;
  std::optional<durvProviderIdentifier> ProviderIdentifier;
};
PELDOR_RECORD(durvProvider, "collectionmgr", PELDOR_FIELD(Targets, R"(json:"targets")"),
              PELDOR_FIELD(Labels, R"(json:"labels")"),
              PELDOR_FIELD(BearerToken, R"(json:"bearer_token")"),
              PELDOR_FIELD(CollectionInterval, R"(json:"collection_interval")"),
              PELDOR_FIELD(ProviderIdentifier, R"(json:"provider_identifier")"))

// What the debug record of an endpoint shows: everything but its token.
struct durvEndpointView {
  // logEndpointDetail fills these by position, so a new or moved member has to be matched there.
  std::string Path;
  std::string Host;
  std::string Port;
  std::string Scheme;
  int64_t Interval = 0;
};
PELDOR_RECORD(durvEndpointView, "collectionmgr", PELDOR_FIELD(Path, R"(json:"path")"),
              PELDOR_FIELD(Host, R"(json:"host")"), PELDOR_FIELD(Port, R"(json:"port")"),
              PELDOR_FIELD(Scheme, R"(json:"scheme")"),
              PELDOR_FIELD(Interval, R"(json:"interval")"))

namespace {

constexpr std::string_view applianceTypeSLTSA = "SLTSA";
// Deeper than any answer of the discovery service nests.
constexpr std::size_t maxDiscoveryAnswerDepth = 64;

// Both optionals are tested before the type is read, so an entry without a provider identifier or
// an appliance counts as another's and is dropped without a log line.
bool ofThisAppliance(const durvProvider& entry) {
  return entry.ProviderIdentifier && entry.ProviderIdentifier->Appliance &&
         entry.ProviderIdentifier->Appliance->Type.value == applianceTypeSLTSA;
}

void logEndpointDetail(const std::string& path, const endpointDetail& d) {
  const auto& logger = Loggers().Logger();
  // Leaves before the JSON is built when the record would not be written.
  if (!logger.Enabled(plogger::Level::Debug)) return;
  auto [text, err] =
      base::json::Marshal(durvEndpointView{path, d.hostName, d.port, d.scheme, d.interval});
  logger.Debug("endpointDetails", plogger::Any("endpoint", err ? "null" : text));
}

}  // namespace

base::Result<endpointDetailMap> parseResponseToIntervalEndpointMap(std::string_view answer,
                                                                   bool onAppliance) {
  const auto& logger = Loggers().Logger();
  std::vector<durvProvider> entries;
  if (base::Error err = base::json::Unmarshal(
          answer, entries,
          {.max_depth = maxDiscoveryAnswerDepth, .max_size = maxDiscoveryAnswerBytes})) {
    logger.Error("Error Unmarshalling the Discovery API response", plogger::NamedErr("Error", err));
    return {{}, err};
  }
  endpointDetailMap endpoints;
  for (durvProvider& entry : entries) {
    // Comes before the checks below, so that incomplete entries of other appliances log no errors.
    if (!ofThisAppliance(entry)) continue;
    if (entry.Targets.empty()) {
      logger.Error("Target is empty for the provider");
      continue;
    }
    if (!entry.Labels || entry.Labels->MetricsPath.empty()) {
      logger.Error("Metrics path is missing for the provider");
      continue;
    }
    endpointDetail detail;
    detail.interval = entry.CollectionInterval;
    detail.bearerToken = std::move(entry.BearerToken);
    if (onAppliance) {
      detail.hostName = "localhost";
      detail.port = "1080";
      detail.scheme = "http";
    } else {
      const std::string& target = entry.Targets.front();
      const std::size_t colon = target.find(':');
      detail.hostName = target.substr(0, colon);
      if (colon != std::string::npos) {
        detail.port = target.substr(colon + 1, target.find(':', colon + 1) - colon - 1);
      }
      detail.scheme = "https";
    }
    detail.provider = std::move(entry.ProviderIdentifier->Provider);
    std::string path = std::move(entry.Labels->MetricsPath);
    // Has to come before the insert, which moves both path and detail away.
    logEndpointDetail(path, detail);
    endpoints.insert_or_assign(std::move(path), std::move(detail));
  }
  logger.Debug("Interval-Endpoint-Token  collected from discovery API");
  return {std::move(endpoints), {}};
}

}  // namespace peldor::collectionmgr
