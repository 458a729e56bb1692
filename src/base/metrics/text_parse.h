// Reads the Prometheus text exposition format (version 0.0.4) into metric families, for
// collectors that scrape peers. The input is outside data: every malformed line is an error
// naming its line number, and sizes are bounded by ParseLimits; the parser never throws.
//
// Families come in the order their first line appears. Series of a summary or a histogram are
// put together from their quantile, "_bucket", "_sum" and "_count" samples; a histogram's
// "+Inf" bucket gives its count when no "_count" sample does. Samples of a name with no "# TYPE"
// line form an untyped family of that name.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/metrics/metric_family.h"

namespace peldor::base::metrics {

struct ParseLimits {
  std::size_t max_bytes = 16 << 20;
  std::size_t max_line_bytes = 64 << 10;
  std::size_t max_samples = 1'000'000;
  std::size_t max_labels_per_sample = 64;
};

// The payload of a parse error: the 1-based line it was found on (0 for the input as a whole).
struct ParseError {
  std::size_t line = 0;
};

Result<std::vector<MetricFamily>> ParseText(std::string_view text, const ParseLimits& limits = {});

}  // namespace peldor::base::metrics
