// The REST API's records of the service's configuration: the databases, the time-series store's
// size and the data retention plan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "rest/models/text_types.h"

namespace peldor::rest::models {

// The configuration of one database; every member is required.
struct DbsConfig {
  std::optional<std::string> Name;
  std::optional<std::int64_t> Port;
  std::optional<std::string> Version;

  friend bool operator==(const DbsConfig&, const DbsConfig&) = default;
};
PELDOR_RECORD(DbsConfig, "models", PELDOR_FIELD(Name, R"(json:"name")"),
              PELDOR_FIELD(Port, R"(json:"port")"), PELDOR_FIELD(Version, R"(json:"version")"))

// The size of the time-series store. Actual is read-only in the document, yet no check refuses
// it in a request body.
struct TsdbSize {
  std::int64_t Actual = 0;
  std::optional<std::int64_t> Maximum;  // required

  friend bool operator==(const TsdbSize&, const TsdbSize&) = default;
};
PELDOR_RECORD(TsdbSize, "models", PELDOR_FIELD(Actual, R"(json:"actual,omitempty")"),
              PELDOR_FIELD(Maximum, R"(json:"maximum")"))

// Retention times of the roll-up intervals, in seconds.
struct MaxAges {
  std::int64_t Hour1 = 0;
  std::int64_t Minute1 = 0;
  std::int64_t Raw = 0;
  std::int64_t Week1 = 0;

  friend bool operator==(const MaxAges&, const MaxAges&) = default;
};
PELDOR_RECORD(MaxAges, "models", PELDOR_FIELD(Hour1, R"(json:"hour1,omitempty")"),
              PELDOR_FIELD(Minute1, R"(json:"minute1,omitempty")"),
              PELDOR_FIELD(Raw, R"(json:"raw,omitempty")"),
              PELDOR_FIELD(Week1, R"(json:"week1,omitempty")"))

// A data retention plan.
struct RetentionPlan {
  ID Id;
  std::optional<models::MaxAges> MaxAges;  // required; qualified, as the member takes its name
  std::string Memo;

  friend bool operator==(const RetentionPlan&, const RetentionPlan&) = default;
};
PELDOR_RECORD(RetentionPlan, "models", PELDOR_FIELD(Id, R"(json:"id,omitempty")"),
              PELDOR_FIELD(MaxAges, R"(json:"max_ages")"),
              PELDOR_FIELD(Memo, R"(json:"memo_,omitempty")"))

}  // namespace peldor::rest::models
