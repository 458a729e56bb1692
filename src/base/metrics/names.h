// Checks of the metric data model's names and texts. They return an error describing what is
// wrong, never throw: names may come from configuration or from a scraped peer.
#pragma once

#include <string_view>

#include "base/errors/error.h"

namespace peldor::base::metrics {

// Metric names: letters, digits, underscores and colons, not beginning with a digit.
bool IsValidMetricName(std::string_view name);
// Label names: letters, digits and underscores, not beginning with a digit.
bool IsValidLabelName(std::string_view name);

Error CheckMetricName(std::string_view name);
// Also refuses names beginning with "__", which the data model keeps for itself.
Error CheckLabelName(std::string_view name);

}  // namespace peldor::base::metrics
