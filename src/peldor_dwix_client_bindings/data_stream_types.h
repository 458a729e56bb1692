// The records of the data-stream service "com.tuvora.peldor.data_stream" as its client sends and
// reads them: the request that opens a stream (DataStreamCreateSpec), one element of the stream
// (DataStreamResult) and where its data comes from (DataStreamProviderIdentifier). They are the
// serving instance's own records (dwixgen/peldor/data_stream.h), named here beside the client.
// A DataStreamResult's payload, any value, is passed on unchanged; copies share it.
#pragma once

#include "dwixgen/peldor/data_stream.h"
#include "peldor_dwix_client_bindings/package_types.h"

namespace peldor::peldor_dwix_client_bindings {

using dwixgen::peldor::DataStreamCreateSpec;
using dwixgen::peldor::DataStreamCreateSpecBindingType;
using dwixgen::peldor::DataStreamProviderIdentifier;
using dwixgen::peldor::DataStreamProviderIdentifierBindingType;
using dwixgen::peldor::DataStreamResult;
using dwixgen::peldor::DataStreamResultBindingType;

}  // namespace peldor::peldor_dwix_client_bindings
