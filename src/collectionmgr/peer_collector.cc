#include "collectionmgr/peer_collector.h"

namespace peldor::collectionmgr {

base::Error startPeerCollector(const Config&, const base::Context&) { return {}; }

}  // namespace peldor::collectionmgr
