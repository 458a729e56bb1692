// What the REST API lists of the estate: the available counters and stats providers, and the
// stored samples.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "rest/models/text_types.h"

namespace peldor::rest::models {

// An available counter. Every member is always written, also when empty.
struct Counter {
  CID Cid;
  MetricName Metric;
  ID RsrcAddrSchema;  // the resource-address schema of the counter

  friend bool operator==(const Counter&, const Counter&) = default;
};
PELDOR_RECORD(Counter, "models", PELDOR_FIELD(Cid, R"(json:"cid")"),
              PELDOR_FIELD(Metric, R"(json:"metric")"),
              PELDOR_FIELD(RsrcAddrSchema, R"(json:"rsrc_addr_schema")"))

// An available stats provider.
struct Provider {
  ID Id;
  std::optional<std::string> IdValue;  // required: the id the provider's inventory gives it
  std::string Metadata;                // schema-less
  IDScheme Scheme;
  std::int64_t TrackingSn = 0;
  RsrcType Type;  // always written

  friend bool operator==(const Provider&, const Provider&) = default;
};
PELDOR_RECORD(Provider, "models", PELDOR_FIELD(Id, R"(json:"id,omitempty")"),
              PELDOR_FIELD(IdValue, R"(json:"id_value")"),
              PELDOR_FIELD(Metadata, R"(json:"metadata,omitempty")"),
              PELDOR_FIELD(Scheme, R"(json:"scheme,omitempty")"),
              PELDOR_FIELD(TrackingSn, R"(json:"tracking_sn,omitempty")"),
              PELDOR_FIELD(Type, R"(json:"type")"))

// One sample; Rid is the id of the RsrcAddr the sample belongs to.
struct DataPoint {
  CID Cid;
  MID Mid;
  ID Rid;
  std::optional<std::int64_t> Ts;  // required: epoch seconds
  std::optional<double> Val;       // required

  friend bool operator==(const DataPoint&, const DataPoint&) = default;
};
PELDOR_RECORD(DataPoint, "models", PELDOR_FIELD(Cid, R"(json:"cid")"),
              PELDOR_FIELD(Mid, R"(json:"mid")"), PELDOR_FIELD(Rid, R"(json:"rid")"),
              PELDOR_FIELD(Ts, R"(json:"ts")"), PELDOR_FIELD(Val, R"(json:"val")"))

}  // namespace peldor::rest::models
