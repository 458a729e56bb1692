/*
 * Ties the three records of the stream to their wire form. Each binding function lists rows of
 * wire name, native member name and kind, and GetType_ returns that binding so a record can be
 * converted without the caller naming it. A nested record is given by its binding function through
 * Ref.
 */
#include "peldor_dwix_client_bindings/data_stream_types.h"

#include "dwixruntime/bindings/record_binding.h"

namespace peldor::peldor_dwix_client_bindings {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr DataStreamCreateSpec::GetType_() const { return DataStreamCreateSpecBindingType(); }
BindingTypePtr DataStreamProviderIdentifier::GetType_() const {
  return DataStreamProviderIdentifierBindingType();
}
BindingTypePtr DataStreamResult::GetType_() const { return DataStreamResultBindingType(); }

BindingTypePtr DataStreamCreateSpecBindingType() {
  return NewRecordType<DataStreamCreateSpec>(
      "com.tuvora.peldor.data_stream.create_spec",
      {{"client_id", "ClientId", String()}, {"buffer", "Buffer", Optional(Integer())}});
}

BindingTypePtr DataStreamProviderIdentifierBindingType() {
  return NewRecordType<DataStreamProviderIdentifier>(
      "com.tuvora.peldor.data_stream.provider_identifier",
      {{"provider", "Provider", Ref(RsrcIdBindingType)},
       {"appliance", "Appliance", Optional(Ref(RsrcIdBindingType))}});
}

// Opaque puts no demand on the kind of the payload, but a result without any data still fails to
// convert.
BindingTypePtr DataStreamResultBindingType() {
  return NewRecordType<DataStreamResult>(
      "com.tuvora.peldor.data_stream.result",
      {{"provider", "Provider", Ref(DataStreamProviderIdentifierBindingType)},
       {"data", "Data", Opaque()}});
}

}  // namespace peldor::peldor_dwix_client_bindings
