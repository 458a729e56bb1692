// The JSON texts of the core tables' columns. Writing uses the relational store's encoders, so
// both stores write byte-equal texts (the tables' unique keys compare them). Reading logs a text
// that does not decode ("Json Unmarshal error" with the column's field and the stored text) and
// fails the read instead of stopping the process: the cache lives in memory and a bad row must
// not take the service down.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "dbs/records/acqspec.h"
#include "dbs/records/endpoint_spec.h"

namespace peldor::cache {

base::Error decodeSpecCounters(std::string_view text, dbs::CounterSpec& out);
base::Error decodeSpecResources(std::string_view text, dbs::ResourceSpec& out);

// The endpoint configuration in the clear (the cache lives in memory): the seven keys in order.
base::Result<std::string> encodeEndpointConfig(const dbs::EndpointConfig& config);
// Logs "Json Unmarshal error: endpointSpec.Config" (never the text, which holds secrets).
base::Error decodeEndpointConfig(std::string_view text, dbs::EndpointConfig& out);

}  // namespace peldor::cache
