/*
 * Converts the JSON texts of core table columns to and from records, logging each failure and
 * handing it back to the caller. The decoders fill a local value first and move it out only on
 * success, so a bad text leaves the caller's record unchanged.
 */
#include "cache/core_json.h"

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "cache/logger.h"
#include "plogger/field.h"

namespace peldor::cache {
namespace {

// The field name becomes the key under which the stored text is logged, so use this only for
// columns whose text may appear in logs.
template <class T>
base::Error decodeLogged(std::string_view text, T& out, std::string_view field) {
  T v{};
  if (base::Error err = base::json::Unmarshal(text, v)) {
    Loggers().Logger().Error("Json Unmarshal error",
                             plogger::String(std::string(field), std::string(text)),
                             plogger::Err(err));
    return err;
  }
  out = std::move(v);
  return {};
}

}  // namespace

base::Error decodeSpecCounters(std::string_view text, dbs::CounterSpec& out) {
  return decodeLogged(text, out, "acqSpec.Counters");
}

base::Error decodeSpecResources(std::string_view text, dbs::ResourceSpec& out) {
  return decodeLogged(text, out, "acqSpec.Resources");
}

base::Result<std::string> encodeEndpointConfig(const dbs::EndpointConfig& config) {
  auto [text, err] = base::json::Marshal(config);
  if (err) Loggers().Logger().Error("Json Marshal error: endpointSpec.Config", plogger::Err(err));
  return {std::move(text), err};
}

// Does not go through decodeLogged, because that would put the text into the log.
base::Error decodeEndpointConfig(std::string_view text, dbs::EndpointConfig& out) {
  dbs::EndpointConfig v{};
  if (base::Error err = base::json::Unmarshal(text, v)) {
    Loggers().Logger().Error("Json Unmarshal error: endpointSpec.Config", plogger::Err(err));
    return err;
  }
  out = std::move(v);
  return {};
}

}  // namespace peldor::cache
