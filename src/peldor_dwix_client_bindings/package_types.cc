/*
 * Ties the counter reference and the resource identifier to their wire form, as rows of wire name,
 * native member name and kind, and lets each record return its own binding through GetType_.
 */
#include "peldor_dwix_client_bindings/package_types.h"

namespace peldor::peldor_dwix_client_bindings {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr CidMid::GetType_() const { return CidMidBindingType(); }
BindingTypePtr RsrcId::GetType_() const { return RsrcIdBindingType(); }

BindingTypePtr CidMidBindingType() {
  return NewRecordType<CidMid>("com.tuvora.peldor.cid_mid",
                               {{"cid", "Cid", Id()}, {"mid", "Mid", Optional(Id())}});
}

// Only id_value is required. The native name of "type" is "Type_" with the underscore, and must
// match the member exactly.
BindingTypePtr RsrcIdBindingType() {
  return NewRecordType<RsrcId>("com.tuvora.peldor.rsrc_id",
                               {{"key", "Key", Optional(String())},
                                {"type", "Type_", Optional(String())},
                                {"id_value", "IdValue", String()},
                                {"predicate", "Predicate", Optional(Enum<QueryPredicateEnum>())},
                                {"scheme", "Scheme", Optional(String())}});
}

}  // namespace peldor::peldor_dwix_client_bindings
