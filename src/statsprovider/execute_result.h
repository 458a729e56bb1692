// The answer of ExecuteQuery: one sample of a query. The QBX host provider decodes it from the
// host's answer by these JSON keys; other provider kinds fill it from their own protocols. A
// plain value, owned by whoever holds it.
#pragma once

#include <vector>

#include "base/json/zoned_time.h"
#include "base/reflect/type_of.h"
#include "pcommon/rsrc_id.h"
#include "statsprovider/bridge_id_converter.h"
#include "statsprovider/catalogue.h"
#include "statsprovider/snapshot.h"
#include "statsprovider/text_types.h"

namespace peldor::statsprovider {

struct ExecuteResult {
  // The executed query.
  QueryID Query;
  // The time of the sample with the offset the provider wrote it with (RFC 3339 in JSON, written
  // back in that offset).
  base::gofmt::ZonedTime Timestamp;
  // One per addressed resource.
  std::vector<Snapshot> Snapshots;
  std::vector<LocalizableMessage> Messages;
  // The raw answer of providers that deliver text instead of snapshots (the DURV provider puts
  // its body here as a std::string); any JSON value as read. Left out of JSON when it holds
  // nothing; an empty text is written, as Go's encoder does for an interface holding "".
  base::reflect::Any Response;

  // Rewrites the result as its provider (`provider`) reports it, for the rest of the service:
  // with `appendProviderID`, every snapshot's address gets the provider's own level at its end
  // (key "@self", the provider's type, id value and scheme); then every level whose id the
  // converter calls a bridge id (IsSchemeConversionNeeded) and knows (FromBridgeID) takes the
  // id value and scheme of the resource it stands for, key and type unchanged. Levels the
  // converter does not know keep what the provider sent; each is logged at debug level
  // ("BridgeID not found", field "BridgeID"), or once "No resources with BridgeID were found in
  // RM" when it knows none of them. FromBridgeID is not called when no level needs it. Values,
  // Timestamp, Query, Messages and Response are never touched. Changes the result in place:
  // call it before the result is shared.
  void ModifyExecuteResult(const pcommon::RsrcId& provider, BridgeIDConverter& converter,
                           bool appendProviderID);
};
PELDOR_RECORD(ExecuteResult, "statsprovider", PELDOR_FIELD(Query, R"(json:"query")"),
              PELDOR_FIELD(Timestamp, R"(json:"timestamp")"),
              PELDOR_FIELD(Snapshots, R"(json:"snapshots")"),
              PELDOR_FIELD(Messages, R"(json:"messages")"),
              PELDOR_FIELD(Response, R"(json:"response,omitempty")"))

}  // namespace peldor::statsprovider
