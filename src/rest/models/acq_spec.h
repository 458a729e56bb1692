// How a client writes an acquisition spec over REST, with its counters and resources. A member's
// JSON tag decides whether it may be missing: a member held as std::optional (or a nil-able list)
// and not "omitempty" is required and written as null when absent; "omitempty" members are left out
// when empty; a plain text without "omitempty" is always written, also when empty. See model.h for
// what every record offers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "rest/models/enums.h"
#include "rest/models/text_types.h"

namespace peldor::rest::models {

// The identification of a resource, as an acquisition spec or a resource address names it.
struct RsrcID {
  std::optional<std::string> IdValue;  // required, may be empty
  RsrcKey Key;
  QueryPredicate Predicate;  // empty: exact match
  IDScheme Scheme;
  RsrcType Type;

  friend bool operator==(const RsrcID&, const RsrcID&) = default;
};
PELDOR_RECORD(RsrcID, "models", PELDOR_FIELD(IdValue, R"(json:"id_value")"),
              PELDOR_FIELD(Key, R"(json:"key,omitempty")"),
              PELDOR_FIELD(Predicate, R"(json:"predicate,omitempty")"),
              PELDOR_FIELD(Scheme, R"(json:"scheme,omitempty")"),
              PELDOR_FIELD(Type, R"(json:"type,omitempty")"))

// A list of resource ids whose elements may be null; absent differs from empty.
using RsrcIDList = std::optional<std::vector<std::optional<RsrcID>>>;

// A counter id with an optional metadata id.
struct CidMid {
  CID Cid;
  MID Mid;

  friend bool operator==(const CidMid&, const CidMid&) = default;
};
PELDOR_RECORD(CidMid, "models", PELDOR_FIELD(Cid, R"(json:"cid")"),
              PELDOR_FIELD(Mid, R"(json:"mid,omitempty")"))

// How an acquisition spec names its counters: one counter and edition, or a counter set.
struct CounterSpec {
  // Qualified, as the member takes the type's name.
  std::optional<models::CidMid> CidMid;
  ID SetId;

  friend bool operator==(const CounterSpec&, const CounterSpec&) = default;
};
PELDOR_RECORD(CounterSpec, "models", PELDOR_FIELD(CidMid, R"(json:"cid_mid,omitempty")"),
              PELDOR_FIELD(SetId, R"(json:"set_id,omitempty")"))

// An acquisition specification.
struct AcqSpec {
  std::optional<CounterSpec> Counters;  // required
  std::int64_t Expiration = 0;          // epoch seconds (UTC)
  ID Id;
  std::int64_t Interval = 0;  // sampling interval in seconds
  std::string Memo;
  RsrcIDList Resources;  // required
  AcqSpecStatus Status;

  friend bool operator==(const AcqSpec&, const AcqSpec&) = default;
};
PELDOR_RECORD(AcqSpec, "models", PELDOR_FIELD(Counters, R"(json:"counters")"),
              PELDOR_FIELD(Expiration, R"(json:"expiration,omitempty")"),
              PELDOR_FIELD(Id, R"(json:"id,omitempty")"),
              PELDOR_FIELD(Interval, R"(json:"interval,omitempty")"),
              PELDOR_FIELD(Memo, R"(json:"memo_,omitempty")"),
              PELDOR_FIELD(Resources, R"(json:"resources")"),
              PELDOR_FIELD(Status, R"(json:"status,omitempty")"))

}  // namespace peldor::rest::models
