/*
 * Checks the client id before the buffer and returns the first failure, so a spec that breaks both
 * rules is reported for its client id alone.
 */
#include "dwix/util/data_stream_spec.h"

#include "base/strings/strings.h"

namespace peldor::dwix::util {

std::optional<common::DwixError> IsClientSpecValid(
    const dwixgen::peldor::DataStreamCreateSpec& spec) {
  if (base::strings::TrimSpace(spec.ClientId).empty()) {
    return common::DwixError{std::string(common::kErrorTypeInvalidArgument),
                             "com.tuvora.peldor.datastream_clientid_empty", std::nullopt};
  }
  // An unset buffer passes unchecked; 0 and 5000 pass, -1 and 5001 do not.
  if (spec.Buffer && (*spec.Buffer > kMaxDataStreamBuffer || *spec.Buffer < 0)) {
    return common::DwixError{std::string(common::kErrorTypeUnableToAllocateResource),
                             "com.tuvora.peldor.datastream_buffer_invalid",
                             common::MessageArgs{{"buffer", kMaxDataStreamBuffer}}};
  }
  return std::nullopt;
}

}  // namespace peldor::dwix::util
