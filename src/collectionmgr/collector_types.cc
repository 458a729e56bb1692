/*
 * Holds the helpers the collector kinds share: an interruptible wait, the rule by which events
 * change a set of spec ids, and JSON text of events for log fields. They keep no state, so a
 * caller must guard the set it passes in.
 */
#include "collectionmgr/collector_types.h"

#include <tuple>

#include "base/json/encode.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"

namespace peldor::collectionmgr {

// A zero or negative `d` skips the timer but still reports whether the context runs.
bool sleepUnlessEnded(base::Duration d, base::Clock& clock, const base::Context& ctx) {
  if (d > base::Duration{0}) {
    base::Timer timer(d, clock);
    base::Select sel;
    sel.Recv(timer.C());
    std::ignore = sel.Wait(ctx);  // the context is checked below either way
  }
  return !ctx.IsDone();
}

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
  // A spec that cannot be encoded also becomes "null", which keeps the text of eventJson valid
  // JSON.
  return err ? "null" : text;
}

std::string eventJson(const Event& event) {
  return R"({"Type":)" + std::to_string(static_cast<int>(event.Type)) + R"(,"AcqSpec":)" +
         acqSpecJson(event) + "}";
}

}  // namespace peldor::collectionmgr
