/*
 * Checks names byte by byte against fixed ASCII ranges, so neither the locale nor multi-byte
 * characters widen what passes. The Check functions build on the yes-or-no ones and return an
 * empty Error for success, or one that quotes the refused name.
 */
#include "base/metrics/names.h"

#include <fmt/format.h>

namespace peldor::base::metrics {
namespace {

bool IsLetterOrUnderscore(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsValidMetricName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // A digit passes anywhere but first: "a1" is accepted, "1a" is not.
    if (IsLetterOrUnderscore(c) || c == ':' || (i > 0 && IsDigit(c))) continue;
    return false;
  }
  return true;
}

bool IsValidLabelName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (IsLetterOrUnderscore(c) || (i > 0 && IsDigit(c))) continue;
    return false;
  }
  return true;
}

Error CheckMetricName(std::string_view name) {
  if (IsValidMetricName(name)) return {};
  return Error::New(fmt::format("\"{}\" is not a valid metric name", name));
}

Error CheckLabelName(std::string_view name) {
  if (!IsValidLabelName(name)) {
    return Error::New(fmt::format("\"{}\" is not a valid label name", name));
  }
  // Such names are well formed, so the check above lets them through.
  if (name.starts_with("__")) {
    return Error::New(fmt::format("label name \"{}\" is reserved", name));
  }
  return {};
}

}  // namespace peldor::base::metrics
