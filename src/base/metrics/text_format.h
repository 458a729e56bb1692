// The Prometheus text exposition format, version 0.0.4: what the metrics endpoint answers.
//
// Each family is written as an optional "# HELP" line (help text with backslash and newline
// escaped), a "# TYPE" line and its series; label values escape backslash, double quote and
// newline. Histograms get their cumulative "_bucket" series with an "le" label, the "+Inf"
// bucket, "_sum" and "_count"; summaries a series per quantile, "_sum" and "_count".
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/metrics/metric_family.h"

namespace peldor::base::metrics {

inline constexpr std::string_view kTextContentType = "text/plain; version=0.0.4; charset=utf-8";

// Appends the exposition of `families` to `out`. A series without the value its family's type
// calls for is an error; the families before it have been written.
Error WriteText(std::span<const MetricFamily> families, std::string& out);

// A sample value as the format writes it: the shortest text that reads back as the same double,
// "+Inf", "-Inf" or "NaN".
std::string FormatSampleValue(double v);

}  // namespace peldor::base::metrics
