/*
 * Converts in a single pass in which a 0 keeps its place: {42, 0, -1} becomes "42", "" and "-1".
 */
#include "dwix/common/model_ids.h"

namespace peldor::dwix::common {

std::vector<std::string> DbIDsToModelIDs(std::span<const int64_t> ids) {
  std::vector<std::string> texts;
  texts.reserve(ids.size());
  for (int64_t id : ids) texts.push_back(id == 0 ? std::string() : std::to_string(id));
  return texts;
}

}  // namespace peldor::dwix::common
