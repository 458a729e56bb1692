/*
 * Turns create and update requests into stored endpoint records. Each rule is a small function
 * that answers a refusal or nothing, and the rules that convert also write the stored value
 * through their second parameter. Both entry points chain the rules with ||, so the first refusal
 * ends the chain and the later rules do not run. A create clears its partly filled record on a
 * refusal, while an update works on a copy and moves it into the caller's record as its last step.
 */
#include "dwix/util/endpoint_spec.h"

#include <utility>

#include "base/gofmt/strconv.h"
#include "base/strings/strings.h"
#include "dwix/common/localized_error.h"
#include "dwix/util/logger.h"
#include "dwix/util/push_data_formats.h"

namespace peldor::dwix::util {
namespace {

using common::DwixError;
using common::MessageArgs;
using dwixgen::peldor::EndpointsAuthSpec;

constexpr int64_t kMaxPort = 65535;

// The port rule; an absent port stays absent.
std::optional<DwixError> getPort(const std::optional<std::string>& text,
                                 std::optional<int64_t>& port) {
  if (!text) {
    port.reset();
    return std::nullopt;
  }
  // A leading sign is accepted, so "+2878" gives 2878. A number too large for 64 bits is a parse
  // error, so 99999999999999999999 is answered as invalid and not as out of range.
  auto [value, err] = base::gofmt::ParseInt(*text, 10, 64);
  if (err || value <= 0) {
    return common::InvalidArgument("com.tuvora.peldor.endpoint_port_invalid",
                                   MessageArgs{{"port", *text}});
  }
  // 65535 passes and 65536 is the first number refused here; 0 and negative numbers have already
  // been refused above.
  if (value > kMaxPort) {
    return common::InvalidArgument("com.tuvora.peldor.endpoint_port_not_in_range",
                                   MessageArgs{{"port", *text}});
  }
  port = value;
  return std::nullopt;
}

// The authentication rule; an absent authentication stays absent.
std::optional<DwixError> getDbsAuthSpec(const std::optional<EndpointsAuthSpec>& given,
                                        std::optional<dbs::AuthSpec>& stored) {
  if (!given) {
    stored.reset();
    return std::nullopt;
  }
  // A half-filled basic record does not count. User "u" with an empty password is refused alone,
  // but passes beside the token "tok", which then is the one that counts.
  const bool basicCounts =
      given->Basic && !given->Basic->Username.empty() && !given->Basic->Password.empty();
  const bool tokenCounts = given->Token && !given->Token->empty();
  if (!basicCounts && !tokenCounts) {
    Loggers().Logger().Error("Both AuthSpec.BasicAuth and AuthSpec.Token can not be empty");
    return common::InvalidArgument("com.tuvora.peldor.endpoint_invalid_auth_spec");
  }
  if (basicCounts && tokenCounts) {
    Loggers().Logger().Error("Both AuthSpec.BasicAuth and AuthSpec.Token are provided");
    return common::InvalidArgument("com.tuvora.peldor.endpoint_invalid_auth_spec");
  }
  dbs::AuthSpec auth;
  // Presence decides here, not basicCounts or tokenCounts. A complete basic record beside the
  // token "" stores an empty token and not an absent one, so code that reads the record must tell
  // the two apart.
  if (given->Basic)
    auth.BasicAuth_ = dbs::BasicAuth{given->Basic->Username, given->Basic->Password};
  auth.AccessToken = given->Token;
  stored = std::move(auth);
  return std::nullopt;
}

// Writes `format` only on success; a refused text leaves it as it was.
std::optional<DwixError> getFormat(std::string_view text, dbs::PushDataFormat& format) {
  auto [supported, err] = GetPushDataFormat(text);
  if (err) {
    return common::InvalidArgument("com.tuvora.peldor.endpoint_invalid_push_data_format",
                                   MessageArgs{{"pushdataformat", std::string(text)}});
  }
  format = std::move(supported);
  return std::nullopt;
}

std::optional<DwixError> checkUri(std::string_view uri) {
  if (!uri.empty()) return std::nullopt;
  return common::InvalidArgument("com.tuvora.peldor.endpoint_uri_invalid",
                                 MessageArgs{{"uri", ""}});
}

std::optional<DwixError> checkName(std::string_view name) {
  if (!name.empty()) return std::nullopt;
  return common::InvalidArgument("com.tuvora.peldor.endpoint_name_empty");
}

// Compares byte for byte, so "enabled" is refused. Only an update needs this rule, because a
// create sets the status itself.
std::optional<DwixError> checkStatus(std::string_view status) {
  if (status == dbs::EndpointStatusEnabled.value || status == dbs::EndpointStatusDisabled.value) {
    return std::nullopt;
  }
  return common::InvalidArgument("com.tuvora.peldor.endpoint_invalid_status",
                                 MessageArgs{{"status", std::string(status)}});
}

}  // namespace

base::Result<dbs::PushDataFormat> GetPushDataFormat(std::string_view format) {
  // The listed formats are ASCII, so ASCII case folding is the whole of it.
  for (std::string_view supported : SupportedPushDataFormats) {
    if (base::strings::EqualFold(format, supported)) {
      // Gives back the listed spelling and not the caller's, so "mOrRaNt" and "morrant" are stored
      // as the same text.
      return {dbs::PushDataFormat(std::string(supported)), {}};
    }
  }
  return {{}, base::Error::New("Invalid push data format")};
}

DbsEndpointSpecResult GetDbsEndpointSpec(const dwixgen::peldor::EndpointsCreateSpec& spec) {
  DbsEndpointSpecResult result;
  dbs::EndpointConfig& config = result.Spec.Config;
  // Each rule's answer is assigned to Failure and tested in the same step, so Failure holds the
  // first refusal, or nothing after the last rule. The order is visible to callers: an empty uri
  // with port "x" is answered for the uri.
  if ((result.Failure = checkUri(spec.Uri)) || (result.Failure = getPort(spec.Port, config.Port)) ||
      (result.Failure = checkName(spec.Name)) ||
      (result.Failure = getDbsAuthSpec(spec.AuthData, config.AuthData)) ||
      (result.Failure = getFormat(spec.PushDataFormat, config.DataFormat))) {
    // A late refusal, such as a wrong format, comes after the port and the authentication were
    // written to the record, so they are cleared away.
    result.Spec = {};
    return result;
  }
  config.Uri = spec.Uri;
  config.Name = spec.Name;
  config.Status = dbs::EndpointStatusEnabled;
  return result;
}

EndpointUpdateResult UpdateDbsEndpointSpec(dbs::EndpointSpec& spec,
                                           const dwixgen::peldor::EndpointsUpdateSpec& update) {
  // Everything is checked into a copy first, so a refusal leaves the record untouched.
  dbs::EndpointConfig next = spec.Config;
  EndpointUpdateResult result;
  // The presence test before each rule keeps an absent member at its copied value. For the port
  // and the authentication it is essential: their rules clear the target when given nothing, which
  // would erase the stored value.
  if ((update.Uri && (result.Failure = checkUri(*update.Uri))) ||
      (update.Port && (result.Failure = getPort(update.Port, next.Port))) ||
      (update.Name && (result.Failure = checkName(*update.Name))) ||
      (update.AuthData && (result.Failure = getDbsAuthSpec(update.AuthData, next.AuthData))) ||
      (update.PushDataFormat &&
       (result.Failure = getFormat(*update.PushDataFormat, next.DataFormat))) ||
      (update.Status && (result.Failure = checkStatus(update.Status->value)))) {
    return result;
  }

  // Compared with the stored uri, so sending the same uri again asks for no probe.
  if (update.Uri && *update.Uri != spec.Config.Uri) {
    next.Uri = *update.Uri;
    result.ProbeNeeded = true;
  }
  // The port rule has already put the parsed number into `next`, so numbers are compared and not
  // texts: "+2878" against a stored 2878 is no change.
  if (update.Port && next.Port.value_or(0) != spec.Config.Port.value_or(0)) {
    result.ProbeNeeded = true;
  }
  if (update.Name) next.Name = *update.Name;
  if (update.Status) next.Status = dbs::EndpointStatus(update.Status->value);
  // Comes last because the comparisons above need the old values in spec.Config. The Id lies
  // outside Config and is kept.
  spec.Config = std::move(next);
  return result;
}

}  // namespace peldor::dwix::util
