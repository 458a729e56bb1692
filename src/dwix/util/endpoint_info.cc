/*
 * Validates and applies the filters of an endpoint listing, and converts stored endpoint specs
 * into the form the API returns. The functions share no state, and the conversion does not filter,
 * so its output has one entry for each spec in the given order.
 */
#include "dwix/util/endpoint_info.h"

#include "base/strings/strings.h"
#include "dwix/common/localized_error.h"

namespace peldor::dwix::util {

std::optional<common::DwixError> ValidateStatusFilter(std::string_view status) {
  // The comparison is exact, so a known status in different letter case is refused.
  for (const dbs::EndpointStatus* known :
       {&dbs::EndpointStatusDisabled, &dbs::EndpointStatusEnabled, &dbs::EndpointStatusInvalid}) {
    if (status == known->value) return std::nullopt;
  }
  return common::InvalidArgument("com.tuvora.peldor.endpoint_invalid_status_filter",
                                 common::MessageArgs{{"status", std::string(status)}});
}

bool FilterMatch(const dbs::EndpointSpec& spec, std::string_view name, std::string_view format,
                 std::string_view status) {
  const dbs::EndpointConfig& config = spec.Config;
  // An empty argument places no restriction, and the given ones must all match. Only the format
  // ignores letter case: "json" would match "JSON".
  return (name.empty() || config.Name == name) &&
         (format.empty() || base::strings::EqualFold(config.DataFormat.value, format)) &&
         (status.empty() || config.Status.value == status);
}

std::vector<dwixgen::peldor::EndpointsInfo> DbsPushSpecsToEndpointInfos(
    std::span<const dbs::EndpointSpec> specs, const std::map<std::string, int64_t>& acqSpecCounts) {
  std::vector<dwixgen::peldor::EndpointsInfo> infos;
  infos.reserve(specs.size());
  for (const dbs::EndpointSpec& spec : specs) {
    const dbs::EndpointConfig& config = spec.Config;
    dwixgen::peldor::EndpointsInfo& info = infos.emplace_back();
    info.Id = spec.Id == 0 ? "" : std::to_string(spec.Id);
    info.Uri = config.Uri;
    if (config.Port) info.Port = std::to_string(*config.Port);
    info.Name = config.Name;
    if (config.AuthData && config.AuthData->BasicAuth_) {
      // Of the basic credentials only the user name is copied into the answer.
      info.AuthData.emplace().Basic.emplace().Username = config.AuthData->BasicAuth_->Username;
    }
    info.PushDataFormat = config.DataFormat.value;
    info.Status = dwixgen::peldor::EndpointsStatusEnum(config.Status.value);
    info.StatusReason = config.StatusReason;
    // Counts are keyed by the Id's text form, so info.Id must be set before this lookup. An
    // endpoint without an entry shows "0".
    auto count = acqSpecCounts.find(info.Id);
    info.AcqspecCount = std::to_string(count == acqSpecCounts.end() ? 0 : count->second);
  }
  return infos;
}

}  // namespace peldor::dwix::util
