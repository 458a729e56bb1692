// The records and the enumeration of the public JSON-RPC API that belong to no single service:
// the counter reference CidMid, the resource identifier RsrcId, the descriptive UserInfo and
// QueryPredicateEnum. Services refer to them from their own records under the wire ids
// "com.tuvora.peldor.cid_mid", "com.tuvora.peldor.rsrc_id", "com.tuvora.peldor.user_info" and
// "com.tuvora.peldor.query_predicate".
//
// These are the API's own records, not the system-wide resource identifier or the stored
// counter pair; the service implementations convert between them. RsrcId and QueryPredicateEnum
// are the data-stream records' (streammgr/datastream/records.h), which the stream manager fills
// without these bindings; they are named here with the rest. Records are plain values
// (record_binding.h tells their form); the binding-type functions build a new binding type on
// every call and may run on any thread.
#pragma once

#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "dwixlib/dwix/std/localizable_message.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "streammgr/datastream/records.h"

namespace peldor::dwixgen::peldor {

using streammgr::datastream::QueryPredicateEnum;
using streammgr::datastream::RsrcId;
using streammgr::datastream::RsrcIdBindingType;

// A counter ("cid"), optionally narrowed to one metadata edition ("mid"; null: no particular
// edition, while an empty text is a set value).
struct CidMid : dwixruntime::bindings::LoggedStructureOf<CidMid> {
  std::string Cid;
  std::optional<std::string> Mid;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CidMid, "peldor", PELDOR_FIELD(Cid, ""), PELDOR_FIELD(Mid, ""))

// A label and a description for people, both required standard localizable messages.
struct UserInfo : dwixruntime::bindings::LoggedStructureOf<UserInfo> {
  dwixlib::dwix::std_::LocalizableMessage Label;
  dwixlib::dwix::std_::LocalizableMessage Description;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(UserInfo, "peldor", PELDOR_FIELD(Label, ""), PELDOR_FIELD(Description, ""))

dwixruntime::bindings::BindingTypePtr CidMidBindingType();
dwixruntime::bindings::BindingTypePtr UserInfoBindingType();
// A resource type's identifier, the type of the query filters' "types".
dwixruntime::bindings::BindingTypePtr RsrcTypeIdBindingType();
// A metric's identifier (a counter's name without its edition).
dwixruntime::bindings::BindingTypePtr MetricIdBindingType();

}  // namespace peldor::dwixgen::peldor
