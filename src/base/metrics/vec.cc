/*
 * Checks the label names of a metric vector, stopping at the first that is invalid, reserved for
 * the vector's kind or repeated.
 */
#include "base/metrics/vec.h"

#include <set>

namespace peldor::base::metrics {

Error CheckVectorLabelNames(MetricType type, const std::vector<std::string>& label_names) {
  // Holds views into label_names, which outlives the set, so no name is copied.
  std::set<std::string_view> seen;
  for (const std::string& name : label_names) {
    if (Error err = CheckLabelName(name)) return err;
    if ((type == MetricType::kHistogram && name == "le") ||
        (type == MetricType::kSummary && name == "quantile")) {
      return Error::New(fmt::format("label name \"{}\" is kept for the {}'s own series", name,
                                    MetricTypeName(type)));
    }
    if (!seen.insert(name).second) {
      return Error::New(fmt::format("label name \"{}\" is repeated", name));
    }
  }
  return {};
}

}  // namespace peldor::base::metrics
