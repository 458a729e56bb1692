// The events by which the acquisition-spec manager tells its listeners of every change to the
// active specs. Events travel by value through the listeners' channels; each carries a copy of
// the spec of its own, owned by the listener that receives it.
#pragma once

#include <memory>

#include "dbs/records/acqspec.h"

namespace peldor::acqspecmgr::acqspecevent {

enum EType : int {
  // A spec was added; also the kind of every entry of a listener's starting snapshot.
  NEW = 0,
  // A spec was updated; it carries the spec as now stored.
  MODIFIED = 1,
  // A spec was deleted; it carries the spec as read just before the deletion.
  DELETED = 2,
  // An update changed the spec's first-class resources; it carries the spec as it was before
  // and always comes just before that update's MODIFIED.
  EDeletedFCR = 3,
  // A spec expired; it stays stored.
  EXPIRED = 4,
};

struct Event {
  EType Type = NEW;
  std::shared_ptr<dbs::AcqSpec> AcqSpec;
};

}  // namespace peldor::acqspecmgr::acqspecevent
