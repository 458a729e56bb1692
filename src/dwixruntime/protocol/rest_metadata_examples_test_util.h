// The REST mappings of four operations of the service's public API, as its generated bindings
// fill them, for the tests of the REST metadata and of the REST readers and writers:
//   list acquisition specs   GET    /stats/acq-specs                    query filter.*  200
//   get a counter set        GET    /stats/counter-sets/{counterSet}    path counter_set 200
//   create an acquisition spec POST /stats/acq-specs                    body acq_spec   201
//   delete an acquisition spec DELETE /stats/acq-specs/{id}             path id         204
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/core/method_definition.h"
#include "dwixruntime/protocol/operation_metadata.h"

namespace peldor::dwixruntime::protocol::examples {

// A distinct type with the base's constructors and nothing added, so that the enum binding can
// refer to it through TypeOf.
struct AcqSpecStatus : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(AcqSpecStatus, "examples")

struct AcqSpecFilter {
  // Each std::optional here is matched by an Opt(...) in AcqSpecFilterBindingType; change the two
  // together.
  std::optional<std::string> Page;
  std::optional<std::vector<std::string>> Endpoints;
  std::optional<AcqSpecStatus> Status;
};
// The members are spelled here as in the struct and again as text in the binding's name map, so
// renaming one means changing all three places.
PELDOR_RECORD(AcqSpecFilter, "examples", PELDOR_FIELD(Page, ""), PELDOR_FIELD(Endpoints, ""),
              PELDOR_FIELD(Status, ""))

struct AcqSpec {
  // Together the members cover text, integer, boolean, floating point, set and map, each with its
  // counterpart in AcqSpecBindingType.
  std::string Memo;
  int64_t Interval = 0;
  bool Enabled = false;
  std::optional<double> Weight;
  std::set<int64_t> Counters;
  // Two levels of optional: the whole map may be absent, and a label that is present may still
  // have no value.
  std::optional<std::map<std::string, std::optional<std::string>>> Labels;
};
PELDOR_RECORD(AcqSpec, "examples", PELDOR_FIELD(Memo, ""), PELDOR_FIELD(Interval, ""),
              PELDOR_FIELD(Enabled, ""), PELDOR_FIELD(Weight, ""), PELDOR_FIELD(Counters, ""),
              PELDOR_FIELD(Labels, ""))

inline bindings::BindingTypePtr Opt(bindings::BindingTypePtr t) {
  // The parameter is the function's own copy, so moving from it leaves a caller's pointer, such as
  // `endpoints` in ListAcqSpecs, intact.
  return std::make_shared<bindings::OptionalType>(std::move(t));
}
inline bindings::BindingTypePtr Text() { return std::make_shared<bindings::StringType>(); }

inline bindings::BindingTypePtr AcqSpecFilterBindingType() {
  using base::reflect::TypeOf;
  // The last argument leads from the wire name of a field to the member of AcqSpecFilter, so its
  // keys have to be the same three names as in the field list.
  return bindings::NewStructType(
      "com.tuvora.peldor.acq_specs.filter_spec",
      {{"page", Opt(Text())},
       {"endpoints",
        Opt(std::make_shared<bindings::ListType>(Text(), TypeOf<std::vector<std::string>>()))},
       {"status", Opt(std::make_shared<bindings::EnumType>("com.tuvora.peldor.acq_specs.status",
                                                           TypeOf<AcqSpecStatus>()))}},
      TypeOf<AcqSpecFilter>(),
      {{"page", "Page"}, {"endpoints", "Endpoints"}, {"status", "Status"}});
}

// CreateAcqSpec hands this function itself to ReferenceType, so it has to stay callable without
// arguments.
inline bindings::BindingTypePtr AcqSpecBindingType() {
  using base::reflect::TypeOf;
  // The value type is Opt(Text()) inside an Opt map, which mirrors the two optionals of
  // AcqSpec::Labels.
  return bindings::NewStructType(
      "com.tuvora.peldor.acq_specs.acq_spec",
      {{"memo", Text()},
       {"interval", std::make_shared<bindings::IntegerType>()},
       {"enabled", std::make_shared<bindings::BooleanType>()},
       {"weight", Opt(std::make_shared<bindings::DoubleType>())},
       {"counters", std::make_shared<bindings::SetType>(std::make_shared<bindings::IntegerType>(),
                                                        TypeOf<std::set<int64_t>>())},
       {"labels",
        Opt(bindings::NewMapType(Text(), Opt(Text()),
                                 TypeOf<std::map<std::string, std::optional<std::string>>>()))}},
      TypeOf<AcqSpec>(),
      {{"memo", "Memo"},
       {"interval", "Interval"},
       {"enabled", "Enabled"},
       {"weight", "Weight"},
       {"counters", "Counters"},
       {"labels", "Labels"}});
}

// The errors every example declares, and their statuses.
inline BindingMap ExampleErrors(bool withNotFound) {
  namespace errors = dwixlib::dwix::std_::errors;
  // Keyed by the ids of the error constants, while ExampleErrorCodes spells the same ids out; an
  // error added to one map needs its entry in the other.
  BindingMap m = {{errors::kError.id, errors::ErrorBindingType()},
                  {errors::kInvalidArgument.id, errors::InvalidArgumentBindingType()},
                  {errors::kUnauthenticated.id, errors::UnauthenticatedBindingType()},
                  {errors::kUnauthorized.id, errors::UnauthorizedBindingType()}};
  // The flag has to agree with the one given to ExampleErrorCodes, or the operation would have a
  // not-found binding without a status, or the reverse.
  if (withNotFound) m.emplace(errors::kNotFound.id, errors::NotFoundBindingType());
  return m;
}
inline StatusMap ExampleErrorCodes(bool withNotFound) {
  StatusMap m = {{"com.tuvora.dwix.std.errors.error", 500},
                 {"com.tuvora.dwix.std.errors.invalid_argument", 400},
                 {"com.tuvora.dwix.std.errors.unauthenticated", 401},
                 {"com.tuvora.dwix.std.errors.unauthorized", 403}};
  if (withNotFound) m.emplace("com.tuvora.dwix.std.errors.not_found", 404);
  return m;
}
// The outer key is the error id and the inner pair leads from the error's field to the header:
// "challenge" goes out as "WWW-Authenticate", the header HTTP pairs with status 401.
inline HeaderNameMaps ExampleErrorHeaders() {
  return {{"com.tuvora.dwix.std.errors.unauthenticated", {{"challenge", "WWW-Authenticate"}}}};
}

// The operation of `service`.`name` with the input fields `fields` (the input binding is the
// "operation-input" structure of them) and the REST mapping `rest`.
inline OperationMetadata ExampleOperation(const std::string& service, const std::string& name,
                                          const BindingMap& fields, bindings::BindingTypePtr output,
                                          bool withNotFound, OperationRestMetadata rest) {
  // Copied out of a sorted map, so the input fields stand in order of their names, whatever order
  // the caller wrote them in.
  bindings::BindingFields inputFields(fields.begin(), fields.end());
  // No native type and no name map, unlike the record structures above: the input has no C++
  // record here, and the member names are in the FieldNameMap of `rest`.
  auto input = bindings::NewStructType("operation-input", inputFields, nullptr, {});
  bindings::TypeConverter converter;
  std::vector<core::ErrorDefinitionPtr> errorDefs;
  BindingMap errorBindings = ExampleErrors(withNotFound);
  for (const auto& [id, binding] : errorBindings) {
    // The cast gives a null pointer for a definition of any other kind, so ExampleErrors may hold
    // nothing but error bindings.
    errorDefs.push_back(std::dynamic_pointer_cast<const data::ErrorDefinition>(
        converter.ConvertToDataDefinition(binding).value));
  }
  // Has to come before the return below: the conversions still read `input` and `output`, which
  // are moved from there.
  auto method =
      core::NewMethodDefinition(core::MethodIdentifier(core::InterfaceIdentifier(service), name),
                                converter.ConvertToDataDefinition(input).value,
                                converter.ConvertToDataDefinition(output).value, errorDefs);
  return OperationMetadata(std::move(method), std::move(input), std::move(output),
                           std::move(errorBindings), std::move(rest));
}

inline OperationMetadata ListAcqSpecs() {
  BindingMap fields = {{"filter", Opt(AcqSpecFilterBindingType())}};
  // A binding object separate from the one inside the filter structure, though of the same kind; a
  // change to the element type has to be made in both.
  auto endpoints = std::make_shared<bindings::ListType>(
      Text(), base::reflect::TypeOf<std::vector<std::string>>());
  // Holds the whole filter and also each field inside it by its dotted path, because the query map
  // below refers to those paths and their values need a binding of their own.
  BindingMap params = {{"filter", fields.at("filter")},
                       {"filter.page", Opt(Text())},
                       {"filter.endpoints", Opt(endpoints)},
                       {"filter.status", Opt(std::make_shared<bindings::EnumType>(
                                             "com.tuvora.peldor.acq_specs.status",
                                             base::reflect::TypeOf<AcqSpecStatus>()))}};
  // The empty map before the query names is the path map; the three after them are the header,
  // dispatch header and body maps. `fields` is copied, not moved, since ExampleOperation reads it
  // again below.
  OperationRestMetadata rest(
      fields, {{"filter", "Filter"}}, params, {},
      {{"filter.page", "page"}, {"filter.endpoints", "epids"}, {"filter.status", "status"}}, {}, {},
      {}, "", "", "GET", "/stats/acq-specs", "", 200, "", ExampleErrorCodes(false), {},
      ExampleErrorHeaders());
  // The `false` repeats the choice made in ExampleErrorCodes(false) above.
  return ExampleOperation("com.tuvora.peldor.acq_specs", "list", fields,
                          std::make_shared<bindings::ListType>(
                              Text(), base::reflect::TypeOf<std::vector<std::string>>()),
                          false, std::move(rest));
}

inline OperationMetadata GetCounterSet() {
  BindingMap fields = {{"counter_set", std::make_shared<bindings::IdType>()}};
  // One binding under two keys, as the field "counter_set" and the template variable "counterSet"
  // differ in spelling; a lookup by either name finds the same type.
  BindingMap params = {{"counter_set", fields.at("counter_set")},
                       {"counterSet", fields.at("counter_set")}};
  // Here the fourth argument is filled: the path map leads from the input field to the variable
  // inside the braces of the template.
  OperationRestMetadata rest(fields, {{"counter_set", "CounterSet"}}, params,
                             {{"counter_set", "counterSet"}}, {}, {}, {}, {}, "", "", "GET",
                             "/stats/counter-sets/{counterSet}", "", 200, "",
                             ExampleErrorCodes(true), {}, ExampleErrorHeaders());
  // The only example that declares not-found, so `true` is given both here and to
  // ExampleErrorCodes.
  return ExampleOperation("com.tuvora.peldor.counter_sets", "get", fields, Text(), true,
                          std::move(rest));
}

inline OperationMetadata CreateAcqSpec() {
  // The function is passed, not its result, so the structure is named by reference rather than
  // handed over ready-made.
  BindingMap fields = {{"acq_spec", std::make_shared<bindings::ReferenceType>(AcqSpecBindingType)}};
  // Path, query, header and member maps are all empty; the tenth argument, "acq_spec", makes the
  // whole body fill that one field.
  OperationRestMetadata rest(fields, {{"acq_spec", "AcqSpec"}},
                             {{"acq_spec", fields.at("acq_spec")}}, {}, {}, {}, {}, {}, "",
                             "acq_spec", "POST", "/stats/acq-specs", "", 201, "",
                             ExampleErrorCodes(false), {}, ExampleErrorHeaders());
  return ExampleOperation("com.tuvora.peldor.acq_specs", "create", fields,
                          std::make_shared<bindings::IdType>(), false, std::move(rest));
}

inline OperationMetadata DeleteAcqSpec() {
  BindingMap fields = {{"id", std::make_shared<bindings::IdType>()}};
  // Field and template variable are both "id", so a single entry in the type map serves for either
  // name, unlike in GetCounterSet.
  OperationRestMetadata rest(fields, {{"id", "Id"}}, {{"id", fields.at("id")}}, {{"id", "id"}}, {},
                             {}, {}, {}, "", "", "DELETE", "/stats/acq-specs/{id}", "", 204, "",
                             ExampleErrorCodes(false), {}, ExampleErrorHeaders());
  // A void output goes with status 204, which in HTTP means a reply without a body.
  return ExampleOperation("com.tuvora.peldor.acq_specs", "delete", fields,
                          std::make_shared<bindings::VoidType>(), false, std::move(rest));
}

}  // namespace peldor::dwixruntime::protocol::examples
