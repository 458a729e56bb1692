// A resource id of the time-series store as read back from rsrc_id. A plain value.
#pragma once

#include <string>

#include "dbs/records/column_types.h"
#include "pcommon/rsrc_id.h"

namespace peldor::dbs {

// One rsrc_id row as read back.
struct DbsRsrcId : pcommon::RsrcId {
  DbID Id = 0;
  std::string Key;
};

}  // namespace peldor::dbs
