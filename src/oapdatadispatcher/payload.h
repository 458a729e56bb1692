// The wire form of a DataPayload: its JSON as Go's encoder writes it ("<", ">" and "&" escaped
// inside strings, raw JSON compacted), which is what the platform reads.
#pragma once

#include <string>

#include "base/errors/error.h"
#include "oapdatadispatcher/oapdatadispatcher.h"

namespace peldor::oapdatadispatcher {

// Appends the payload's JSON to `out`. Raw data that is not valid JSON fails; `out` then holds a
// partial text the caller discards.
base::Error AppendPayloadJSON(std::string& out, const DataPayload& payload);

// The payload's provider as JSON, "null" when absent; for log records.
std::string ProviderJSON(const DataPayload& payload);

}  // namespace peldor::oapdatadispatcher
