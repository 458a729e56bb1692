/*
 * Redacts the endpoint before encoding it, so secrets never enter the JSON; a failed encoding
 * gives an error field instead.
 */
#include "communicationmgr/endpoint_field.h"

#include <utility>

#include "base/json/encode.h"

namespace peldor::communicationmgr {

plogger::Field endpointSpecField(const dbs::EndpointSpec& spec, std::string key) {
  auto [text, err] = base::json::Marshal(dbs::RedactedForLog(spec));
  if (err) return plogger::NamedErr(key, err);
  return plogger::Any(std::move(key), std::move(text));
}

}  // namespace peldor::communicationmgr
