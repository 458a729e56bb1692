/*
 * Describes the data stream records to the dwix bindings, pairing each field's name with its C++
 * member and type. The descriptions nest: a result holds a provider identifier, which holds one or
 * two resource ids. GetType_ on a record returns the matching description.
 */
#include "streammgr/datastream/records.h"

namespace peldor::streammgr::datastream {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr RsrcId::GetType_() const { return RsrcIdBindingType(); }
BindingTypePtr DataStreamProviderIdentifier::GetType_() const {
  return DataStreamProviderIdentifierBindingType();
}
BindingTypePtr DataStreamResult::GetType_() const { return DataStreamResultBindingType(); }

BindingTypePtr RsrcIdBindingType() {
  // Only id_value is required; the other four fields may be absent.
  return NewRecordType<RsrcId>("com.tuvora.peldor.rsrc_id",
                               {{"key", "Key", Optional(String())},
                                {"type", "Type_", Optional(String())},
                                {"id_value", "IdValue", String()},
                                {"predicate", "Predicate", Optional(Enum<QueryPredicateEnum>())},
                                {"scheme", "Scheme", Optional(String())}});
}

BindingTypePtr DataStreamProviderIdentifierBindingType() {
  // Ref takes the function itself, not the result of calling it.
  return NewRecordType<DataStreamProviderIdentifier>(
      "com.tuvora.peldor.data_stream.provider_identifier",
      {{"provider", "Provider", Ref(RsrcIdBindingType)},
       {"appliance", "Appliance", Optional(Ref(RsrcIdBindingType))}});
}

BindingTypePtr DataStreamResultBindingType() {
  // Opaque declares no structure for the payload, so this description says nothing about what data
  // contains.
  return NewRecordType<DataStreamResult>(
      "com.tuvora.peldor.data_stream.result",
      {{"provider", "Provider", Ref(DataStreamProviderIdentifierBindingType)},
       {"data", "Data", Opaque()}});
}

}  // namespace peldor::streammgr::datastream
