// This package's copies of the package-wide records of the public JSON-RPC API that its clients
// exchange: the counter reference CidMid, the resource identifier RsrcId and the enumeration
// QueryPredicateEnum, under the server's wire ids "com.tuvora.peldor.cid_mid",
// "com.tuvora.peldor.rsrc_id" and "com.tuvora.peldor.query_predicate". The copies carry the same
// fields, in the same order, as the records the serving instance reads, so that the clients need
// no server bindings; only the native types are their own.
//
// Records are plain values (dwixruntime/bindings/record_binding.h tells their form); the
// binding-type functions build a new binding type on every call and may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"

namespace peldor::peldor_dwix_client_bindings {

// How a resource identifier is matched: "EQUAL" or "ALL". Other texts pass through both ways.
struct QueryPredicateEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId = "com.tuvora.peldor.query_predicate";
  static constexpr std::string_view kValues[] = {"EQUAL", "ALL"};
  static bool QueryPredicateEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<QueryPredicateEnum>(text);
  }
};
PELDOR_ENUM(QueryPredicateEnum, "peldor_dwix_client_bindings")

// A counter ("cid"), optionally narrowed to one metadata edition ("mid").
struct CidMid : dwixruntime::bindings::LoggedStructureOf<CidMid> {
  std::string Cid;
  std::optional<std::string> Mid;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CidMid, "peldor_dwix_client_bindings", PELDOR_FIELD(Cid, ""), PELDOR_FIELD(Mid, ""))

// One resource, or a set of resources, named by type, id and scheme.
struct RsrcId : dwixruntime::bindings::LoggedStructureOf<RsrcId> {
  std::optional<std::string> Key;
  std::optional<std::string> Type_;
  std::string IdValue;
  std::optional<QueryPredicateEnum> Predicate;
  std::optional<std::string> Scheme;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(RsrcId, "peldor_dwix_client_bindings", PELDOR_FIELD(Key, ""), PELDOR_FIELD(Type_, ""),
              PELDOR_FIELD(IdValue, ""), PELDOR_FIELD(Predicate, ""), PELDOR_FIELD(Scheme, ""))

dwixruntime::bindings::BindingTypePtr CidMidBindingType();
dwixruntime::bindings::BindingTypePtr RsrcIdBindingType();

}  // namespace peldor::peldor_dwix_client_bindings
