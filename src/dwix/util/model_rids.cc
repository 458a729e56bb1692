/*
 * Copies stored resource ids field by field into the API's records, one for one and in order.
 */
#include "dwix/util/model_rids.h"

namespace peldor::dwix::util {

std::vector<dwixgen::peldor::RsrcId> DbsRidsToModelRids(const std::vector<dbs::DbsRsrcId>& rids) {
  std::vector<dwixgen::peldor::RsrcId> models;
  models.reserve(rids.size());
  for (const dbs::DbsRsrcId& rid : rids) {
    // Predicate is not assigned below, so it stays absent.
    dwixgen::peldor::RsrcId& model = models.emplace_back();
    model.Key = rid.Key;
    model.Type_ = rid.RsrcType.str();
    model.IdValue = rid.IdValue;
    model.Scheme = rid.Scheme;
  }
  return models;
}

}  // namespace peldor::dwix::util
