// The checks of a data-stream request of the public API: the spec a client opens its stream with
// is refused, as a DwixError, when it could not be served. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "dwix/common/dwix_error.h"
#include "dwixgen/peldor/data_stream.h"

namespace peldor::dwix::util {

// The most results a client's queue may hold.
inline constexpr int64_t kMaxDataStreamBuffer = 5000;

// In this order: a client id that is empty once white space is trimmed from both ends gives
// INVALID_ARGUMENT "com.tuvora.peldor.datastream_clientid_empty"; a buffer above
// kMaxDataStreamBuffer, or below 0 (no queue can hold fewer than none), gives
// UNABLE_TO_ALLOCATE_RESOURCE "com.tuvora.peldor.datastream_buffer_invalid" with the argument
// "buffer" = kMaxDataStreamBuffer. None for a spec that may be served.
std::optional<common::DwixError> IsClientSpecValid(
    const dwixgen::peldor::DataStreamCreateSpec& spec);

}  // namespace peldor::dwix::util
