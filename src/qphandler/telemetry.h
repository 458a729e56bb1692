// The handler's telemetry, created once by New so every name is exported from then on; the
// type handlers share it.
#pragma once

#include <memory>
#include <string_view>

#include "introspect/telemetry.h"

namespace peldor::qphandler {

// The exported form differs from these names: the dot becomes a colon and each dash an underscore,
// as in qphandler:inventory_fetch_failure_count, which is how the tests look them up.
inline constexpr std::string_view kUnsupportedRegistrationCountName =
    "qphandler.unsupported-qphandler-registration-count";
inline constexpr std::string_view kUnsupportedUnregistrationCountName =
    "qphandler.unsupported-qphandler-unregistration-count";
inline constexpr std::string_view kAdviceRetrievalCountName = "qphandler.advice-retrieval-count";
inline constexpr std::string_view kContradictoryAdviceSummaryName =
    "qphandler.contradictory-advice-summary";
inline constexpr std::string_view kRegistrationAdviceSummaryName =
    "qphandler.registration-advice-summary";
inline constexpr std::string_view kUnregistrationAdviceSummaryName =
    "qphandler.unregistration-advice-summary";
inline constexpr std::string_view kInventoryFetchFailureCountName =
    "qphandler.inventory-fetch-failure-count";
inline constexpr std::string_view kHostUnregBeforeRpcReturnsCountName =
    "qphandler.host-unreg-before-rpc-returns-count";

struct qpHandlerTele {
  // Creates (or finds) every metric of the handler.
  qpHandlerTele();

  // Goes up once for each unsupported id in a call, however many hosts come with it.
  std::shared_ptr<introspect::Counter> unsupportedRegistration;
  std::shared_ptr<introspect::Counter> unsupportedUnregistration;
  std::shared_ptr<introspect::Counter> adviceRetrieval;
  // Takes a value for each cycle and each unregistration call, zero included.
  std::shared_ptr<introspect::Summary> contradictoryAdvice;
  std::shared_ptr<introspect::Summary> registrationAdvice;
  // Updated by cycles and by unregistration calls, unlike the registration summary, which only
  // cycles update.
  std::shared_ptr<introspect::Summary> unregistrationAdvice;
  // Counts failed reads, not the hosts they covered.
  std::shared_ptr<introspect::Counter> inventoryFetchFailure;
  // Counts hosts, so one cycle can add several.
  std::shared_ptr<introspect::Counter> hostUnregBeforeRpcReturns;
};

}  // namespace peldor::qphandler
