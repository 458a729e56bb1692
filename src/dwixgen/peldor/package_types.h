// The records and the enumeration of the public JSON-RPC API that belong to no single service:
// the counter reference CidMid, the resource identifier RsrcId, the descriptive UserInfo and
// QueryPredicateEnum. Services refer to them from their own records under the wire ids
// "com.tuvora.peldor.cid_mid", "com.tuvora.peldor.rsrc_id", "com.tuvora.peldor.user_info" and
// "com.tuvora.peldor.query_predicate".
//
// These are the API's own records, not the system-wide resource identifier or the stored
// counter pair; the service implementations convert between them. Records are plain values
// (record_binding.h tells their form); the binding-type functions build a new binding type on
// every call and may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixlib/dwix/std/localizable_message.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"

namespace peldor::dwixgen::peldor {

// How a resource identifier is matched: "EQUAL" names exactly the resource given, "ALL" every
// resource of its type that belongs to the resources named beside it. Other texts pass through.
struct QueryPredicateEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId = "com.tuvora.peldor.query_predicate";
  static constexpr std::string_view kValues[] = {"EQUAL", "ALL"};
  // The membership test, named like the enumeration with a trailing underscore.
  static bool QueryPredicateEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<QueryPredicateEnum>(text);
  }
};
PELDOR_ENUM(QueryPredicateEnum, "peldor")

// A counter ("cid"), optionally narrowed to one metadata edition ("mid"; null: no particular
// edition, while an empty text is a set value).
struct CidMid : dwixruntime::bindings::LoggedStructureOf<CidMid> {
  std::string Cid;
  std::optional<std::string> Mid;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CidMid, "peldor", PELDOR_FIELD(Cid, ""), PELDOR_FIELD(Mid, ""))

// One resource, or a set of resources, named by type, id and scheme. Wire fields "key", "type",
// "id_value" (required), "predicate", "scheme".
struct RsrcId : dwixruntime::bindings::LoggedStructureOf<RsrcId> {
  // The key under which the identifier stands in a resource address.
  std::optional<std::string> Key;
  // The resource type name ("HOST", "VM").
  std::optional<std::string> Type_;
  std::string IdValue;
  std::optional<QueryPredicateEnum> Predicate;
  std::optional<std::string> Scheme;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(RsrcId, "peldor", PELDOR_FIELD(Key, ""), PELDOR_FIELD(Type_, ""),
              PELDOR_FIELD(IdValue, ""), PELDOR_FIELD(Predicate, ""), PELDOR_FIELD(Scheme, ""))

// A label and a description for people, both required standard localizable messages.
struct UserInfo : dwixruntime::bindings::LoggedStructureOf<UserInfo> {
  dwixlib::dwix::std_::LocalizableMessage Label;
  dwixlib::dwix::std_::LocalizableMessage Description;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(UserInfo, "peldor", PELDOR_FIELD(Label, ""), PELDOR_FIELD(Description, ""))

dwixruntime::bindings::BindingTypePtr CidMidBindingType();
dwixruntime::bindings::BindingTypePtr RsrcIdBindingType();
dwixruntime::bindings::BindingTypePtr UserInfoBindingType();

}  // namespace peldor::dwixgen::peldor
