/*
 * Two stateless tests of one signature, interchangeable wherever an internalSpecFunc is held.
 */
#include "acqspecmgr/internal_spec.h"

namespace peldor::acqspecmgr {

bool isInternalSpec(const dbs::AcqSpec& spec) { return spec.Memo.starts_with(kInternalMemoPrefix); }

bool isInternalSpecNoOp(const dbs::AcqSpec&) { return false; }

}  // namespace peldor::acqspecmgr
