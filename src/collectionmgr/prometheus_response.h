// The peer's DURV results carry the storage service's Prometheus text as their "response"; the
// agent platform reads parsed metric families instead.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::collectionmgr {

// Reads `text` (the JSON of an execute result, outside input) and writes it again with its
// "response" string replaced by an object from family name (ascending) to the family in the
// Prometheus client data model's JSON names: "name", "help" (left out when empty), "type" (the
// number: counter 0, gauge 1, summary 2, untyped 3, histogram 4) and "metric", each metric with
// "label" ([{"name", "value"}], left out when empty), its value kind ("counter", "gauge",
// "untyped": {"value"}; "summary": {"sample_count", "sample_sum", "quantile"}; "histogram":
// {"sample_count", "sample_sum", "bucket"}, whose last bucket is the "+Inf" one) and
// "timestamp_ms" when it has one. A value that is not finite is written as the string "NaN",
// "+Inf" or "-Inf". Members of `text` outside the execute result are dropped.
base::Result<std::string> parsePrometheusResponse(std::string_view text);

}  // namespace peldor::collectionmgr
