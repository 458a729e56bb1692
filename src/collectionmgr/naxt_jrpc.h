// The text the NAXT collector posts for one stream result: a JSON-RPC response
//   {"id":"peldor-naxt-data-stream","jsonrpc":"2.0","result":{"output":<result>}}
// where the result is its plain JSON form read back as generic JSON: members in ascending byte
// order at every level, every number written back from a double, as data-stream clients have
// always read it (integers beyond 2^53 arrive rounded).
#pragma once

#include <string>

#include "base/errors/error.h"
#include "statsprovider/client_bindings/stats/provider/provider_package_types.h"

namespace peldor::collectionmgr {

// Each failure is logged with its own text before it is returned.
base::Result<std::string> getRawDataInJrpcFormat(
    const statsprovider::client_bindings::stats::provider::Result& data);

}  // namespace peldor::collectionmgr
