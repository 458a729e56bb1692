// The provider record of the state store: one stats provider with the tracking serial number
// and the metadata the provider manager last recorded. A plain value.
#pragma once

#include <cstdint>
#include <string>

#include "base/clock/clock.h"
#include "dbs/records/column_types.h"
#include "pcommon/rsrc_id.h"

namespace peldor::dbs {

// One row of provider. The two time stamps are kept by the database (they tell when metadata
// and tracking_sn last changed); the store never writes them.
struct Provider {
  DbID Id = 0;
  pcommon::RsrcId RsrcId;
  std::string SourceDirectory;
  int64_t TrackingSn = 0;
  base::Time TrackingSnAt{};
  std::string Metadata;
  base::Time MetadataAt{};

  // "[<Id>] rsrcId={<type> <id value> <scheme>} dir=<dir> trkSn=<sn> meta=<metadata>".
  std::string String() const;
};

}  // namespace peldor::dbs
