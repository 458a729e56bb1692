// A resource-id definition as the state store keeps it in rsrc_id_def. A plain value.
#pragma once

#include <string>

#include "dbs/records/column_types.h"
#include "pcommon/rsrc_type.h"

namespace peldor::dbs {

// The query operations of a stored definition: "EQUAL" or "EQUAL_ALL".
using QueryOptions = std::string;

// One row of rsrc_id_def as read back.
struct RsrcIdDef {
  DbID Id = 0;
  std::string Key;
  pcommon::RsrcType RsrcType;
  QueryOptions QueryOps;
  std::string Parent;

  friend bool operator==(const RsrcIdDef&, const RsrcIdDef&) = default;
};

}  // namespace peldor::dbs
