// This package's copies of the records of the data-stream service "com.tuvora.peldor.data_stream":
// the request that opens a stream (DataStreamCreateSpec), one element of the stream
// (DataStreamResult) and where its data comes from (DataStreamProviderIdentifier). Wire ids,
// fields and their order are the server's; the form and threading are those of
// package_types.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/data/data_value.h"
#include "peldor_dwix_client_bindings/package_types.h"

namespace peldor::peldor_dwix_client_bindings {

// What a stream is opened with: the name the serving instance knows this client by, and how
// many results it is asked to hold for it.
struct DataStreamCreateSpec : dwixruntime::bindings::LoggedStructureOf<DataStreamCreateSpec> {
  std::string ClientId;
  std::optional<int64_t> Buffer;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(DataStreamCreateSpec, "peldor_dwix_client_bindings", PELDOR_FIELD(ClientId, ""),
              PELDOR_FIELD(Buffer, ""))

// The stats provider whose data a result carries and, optionally, its appliance.
struct DataStreamProviderIdentifier
    : dwixruntime::bindings::LoggedStructureOf<DataStreamProviderIdentifier> {
  RsrcId Provider;
  std::optional<RsrcId> Appliance;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(DataStreamProviderIdentifier, "peldor_dwix_client_bindings",
              PELDOR_FIELD(Provider, ""), PELDOR_FIELD(Appliance, ""))

// One element of a stream: where it comes from and the payload, any value, passed on unchanged.
// Copies share the payload.
struct DataStreamResult : dwixruntime::bindings::LoggedStructureOf<DataStreamResult> {
  DataStreamProviderIdentifier Provider;
  dwixruntime::data::DataValuePtr Data;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(DataStreamResult, "peldor_dwix_client_bindings", PELDOR_FIELD(Provider, ""),
              PELDOR_FIELD(Data, ""))

dwixruntime::bindings::BindingTypePtr DataStreamCreateSpecBindingType();
dwixruntime::bindings::BindingTypePtr DataStreamProviderIdentifierBindingType();
dwixruntime::bindings::BindingTypePtr DataStreamResultBindingType();

}  // namespace peldor::peldor_dwix_client_bindings
