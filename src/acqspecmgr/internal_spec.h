// Which acquisitions are internal: made by a client of the cache API for its own use, stored like
// any other but hidden from listeners, endpoints and registration. The memo says so; the store's
// own flag is not trusted (it reads another field), so the manager asks this test of every record
// it reads.
#pragma once

#include <string_view>

#include "dbs/records/acqspec.h"

namespace peldor::acqspecmgr {

// The memo of an internal spec begins with these 20 bytes.
inline constexpr std::string_view kInternalMemoPrefix = "tuvora-qel-internal;";

bool isInternalSpec(const dbs::AcqSpec& spec);
// No spec is internal: the test of the agent-platform environment.
bool isInternalSpecNoOp(const dbs::AcqSpec& spec);

using internalSpecFunc = bool (*)(const dbs::AcqSpec& spec);

}  // namespace peldor::acqspecmgr
