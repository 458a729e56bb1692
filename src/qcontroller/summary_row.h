// The provider query summary row of a query spec, and the summarized spec read back from one.
// The content hash is stored as 4 bytes, least significant first.
#pragma once

#include "dbs/records/prvdr_qry_smry.h"
#include "qcontroller/query_spec.h"

namespace peldor::qcontroller {

// The row of a realised spec of the provider whose database id is `providerID`; its Id is 0, for
// the store to assign.
dbs::PrvdrQrySmry summaryRowOf(const QuerySpec& spec, dbs::DbID providerID);

// The summarized spec of `row`, held by `provider`: query id, interval and acquisition-spec ids
// copied, the hash read from the first four bytes (missing ones count as 0), no counter
// instances, a new executing flag at 0.
QuerySpec summary2spec(const dbs::PrvdrQrySmry& row, pcommon::RsrcId provider);

}  // namespace peldor::qcontroller
