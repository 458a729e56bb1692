// The counter catalogue's records as the state store reads them back: counters, their metadata
// editions and the links of providers to editions with the edition status each provider
// reported. An edition is identified by its counter, edition id, sample type, units and scale;
// the texts of sample types, units, scales and statuses pass through as providers reported them.
//
// Plain values owned by the caller.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/clock/clock.h"
#include "base/reflect/type_of.h"
#include "dbs/records/column_types.h"
#include "pcommon/rsrc_type.h"
#include "statsprovider/text_types.h"

namespace peldor::dbs {

// An edition id as the provider numbers it.
using MID = int64_t;

// A counter with one of its links: the link with the latest status change supplies PID and
// EdStatusAt.
struct Counter {
  DbID Id = 0;
  statsprovider::CID CID;
  DbID Rids = 0;  // the resource-id schema
  std::string Metric;
  DbID PID = 0;
  base::Time EdStatusAt{};

  friend bool operator==(const Counter&, const Counter&) = default;
};

// An edition with one of its links (PID, EdStatus, EdStatusAt).
struct CounterMetadata {
  DbID Id = 0;
  DbID Counter = 0;
  dbs::MID MID = 0;
  statsprovider::CounterType SampleType;
  statsprovider::Unit Units;
  statsprovider::UnitFactor Scale;
  DbID PID = 0;
  statsprovider::CounterEditionStatus EdStatus;
  base::Time EdStatusAt{};

  friend bool operator==(const CounterMetadata&, const CounterMetadata&) = default;
};

struct CidMid {
  statsprovider::CID CID;
  dbs::MID MID = 0;

  friend bool operator==(const CidMid&, const CidMid&) = default;
};
PELDOR_RECORD(CidMid, "dbs", PELDOR_FIELD(CID, ""), PELDOR_FIELD(MID, ""))

// One edition linked to a provider, with the resource types of its counter's schema.
struct ExpandedCounterMetadataSummary {
  DbID Id = 0;  // the metadata row
  dbs::CidMid CidMid;
  statsprovider::CounterEditionStatus EdStatus;
  std::string Key;             // of the first definition read
  pcommon::RsrcType RsrcType;  // of the first definition read
  std::map<pcommon::RsrcType, std::string> TypeMap;

  friend bool operator==(const ExpandedCounterMetadataSummary&,
                         const ExpandedCounterMetadataSummary&) = default;
};
PELDOR_RECORD(ExpandedCounterMetadataSummary, "dbs", PELDOR_FIELD(Id, ""), PELDOR_EMBED(CidMid, ""),
              PELDOR_FIELD(EdStatus, ""), PELDOR_FIELD(Key, ""), PELDOR_FIELD(RsrcType, ""),
              PELDOR_FIELD(TypeMap, ""))

}  // namespace peldor::dbs
