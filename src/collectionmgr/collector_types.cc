#include "collectionmgr/collector_types.h"

#include "base/json/encode.h"

namespace peldor::collectionmgr {

void updateAcqSpecIdSet(std::set<dbs::DbID>& ids, const Event& event) {
  if (event.AcqSpec == nullptr) return;
  using namespace acqspecmgr::acqspecevent;
  switch (event.Type) {
    case NEW:
    case MODIFIED:
      ids.insert(event.AcqSpec->Id);
      break;
    case DELETED:
    case EXPIRED:
      ids.erase(event.AcqSpec->Id);
      break;
    case EDeletedFCR:
      break;
  }
}

std::string acqSpecJson(const Event& event) {
  if (event.AcqSpec == nullptr) return "null";
  auto [text, err] = base::json::Marshal(*event.AcqSpec);
  return err ? "null" : text;
}

std::string eventJson(const Event& event) {
  return R"({"Type":)" + std::to_string(static_cast<int>(event.Type)) + R"(,"AcqSpec":)" +
         acqSpecJson(event) + "}";
}

}  // namespace peldor::collectionmgr
