// The curator's telemetry, created with the curator so every name is exported from then on.
#pragma once

#include <memory>
#include <string_view>

#include "introspect/telemetry.h"

namespace peldor::qcurator {

// These constants are views of string literals, which live as long as the program, so a view kept
// by a metric registry cannot dangle. Being inline, each is one object across every file that
// includes this header. The name says execution time but gives no unit; the unit is stated only at
// the struct's member.
inline constexpr std::string_view kCatalogueReadTimeSummaryName =
    "qcurator.get-expanded-counter-metadata-summarys-execution-time-summary";
inline constexpr std::string_view kCatalogueReadErrorCountName =
    "qcurator.get-expanded-counter-metadata-summarys-error-count";
inline constexpr std::string_view kEmptyAcqSpecFetchedCountName =
    "qcurator.empty-acqspec-fetched-count";
inline constexpr std::string_view kProviderNotAvailableCountName =
    "qcurator.provider-not-available-count";
inline constexpr std::string_view kBridgeIDConversionFailureCountName =
    "qcurator.bridge-id-conversion-failure-count";
inline constexpr std::string_view kNoneCounterMetadataForProviderCountName =
    "qcurator.none-counter-metadata-for-provider-count";
inline constexpr std::string_view kAcqSpecWithoutCounterCountName =
    "qcurator.acqspec-without-counter-count";
inline constexpr std::string_view kAcqSpecWithoutResourcesCountName =
    "qcurator.acqspec-without-resources-count";

// The metrics are held through shared pointers, so copying the struct gives a second set of
// handles to the same metrics, not fresh ones that start at zero.
struct queryCuratorTele {
  // Creates (or finds) every metric of the curator.
  queryCuratorTele();

  // Nanoseconds of each catalogue read.
  std::shared_ptr<introspect::Summary> catalogueReadTime;
  // This and the members below are plain counters: they tell how often something happened, while
  // the summary above takes a measured value for each read.
  std::shared_ptr<introspect::Counter> catalogueReadError;
  std::shared_ptr<introspect::Counter> emptyAcqSpecFetched;
  std::shared_ptr<introspect::Counter> providerNotAvailable;
  std::shared_ptr<introspect::Counter> bridgeIDConversionFailure;
  std::shared_ptr<introspect::Counter> noneCounterMetadataForProvider;
  std::shared_ptr<introspect::Counter> acqSpecWithoutCounter;
  std::shared_ptr<introspect::Counter> acqSpecWithoutResources;
};

}  // namespace peldor::qcurator
