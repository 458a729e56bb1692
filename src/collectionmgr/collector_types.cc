#include "collectionmgr/collector_types.h"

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

}  // namespace peldor::collectionmgr
