// The process's limit of open files. Start-up raises it to pcommon::MinimumOpenFilesRequired
// when the soft limit is lower. A failing system call is a state the service cannot run in:
// both functions throw base::Panic carrying the system's error.
#pragma once

#include <cstdint>

namespace peldor::util {

uint64_t GetOpenFileSoftLimit();

// Sets both the soft and the hard limit to `limit`.
void SetOpenFileLimit(uint64_t limit);

}  // namespace peldor::util
