// Service-wide constants.
#pragma once

#include <chrono>
#include <cstdint>

namespace peldor::pcommon {

// Start-up raises the open-file limit to this when the soft limit is lower.
inline constexpr uint64_t MinimumOpenFilesRequired = 4096;
inline constexpr std::chrono::seconds DefaultExternalOperationTimeout{180};
inline constexpr std::chrono::seconds MaxTimeoutClientRPC{300};
// The time-to-live of a provider query.
inline constexpr std::chrono::seconds QueryTTLTime{600};
// The length of a GUID in its hyphenated text form.
inline constexpr int LenOfHyphenatedGuid = 36;

}  // namespace peldor::pcommon
