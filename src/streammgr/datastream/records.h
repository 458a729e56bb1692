// The records of the data-stream API: one item of a client's stream (DataStreamResult) and where
// its data comes from (DataStreamProviderIdentifier), with the API's resource identifier RsrcId
// and the enumeration of its predicate. The stream manager fills them; the data-stream service
// and its clients send and read them under the same wire ids.
//
// RsrcId and QueryPredicateEnum belong to the whole API, not to the data stream alone: they live
// here, the lowest package that speaks them, and dwixgen/peldor/package_types.h names them among
// the API's package-wide records, so that the stream manager needs no service bindings. Records
// are plain values (dwixruntime/bindings/record_binding.h tells their form); the binding-type
// functions build a new binding type on every call and may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/data/data_value.h"

namespace peldor::streammgr::datastream {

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
PELDOR_ENUM(QueryPredicateEnum, "datastream")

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
PELDOR_RECORD(RsrcId, "datastream", PELDOR_FIELD(Key, ""), PELDOR_FIELD(Type_, ""),
              PELDOR_FIELD(IdValue, ""), PELDOR_FIELD(Predicate, ""), PELDOR_FIELD(Scheme, ""))

// The stats provider whose data a result carries ("provider") and, optionally, the appliance
// that collected it ("appliance").
struct DataStreamProviderIdentifier
    : dwixruntime::bindings::LoggedStructureOf<DataStreamProviderIdentifier> {
  RsrcId Provider;
  std::optional<RsrcId> Appliance;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(DataStreamProviderIdentifier, "datastream", PELDOR_FIELD(Provider, ""),
              PELDOR_FIELD(Appliance, ""))

// One item of a data stream: where it comes from ("provider") and the provider's payload as a
// value, passed through unchanged ("data"). Copies share the payload.
struct DataStreamResult : dwixruntime::bindings::LoggedStructureOf<DataStreamResult> {
  DataStreamProviderIdentifier Provider;
  dwixruntime::data::DataValuePtr Data;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(DataStreamResult, "datastream", PELDOR_FIELD(Provider, ""), PELDOR_FIELD(Data, ""))

dwixruntime::bindings::BindingTypePtr RsrcIdBindingType();
dwixruntime::bindings::BindingTypePtr DataStreamProviderIdentifierBindingType();
dwixruntime::bindings::BindingTypePtr DataStreamResultBindingType();

}  // namespace peldor::streammgr::datastream
