/*
 * Describes the endpoint records and their four operations as tables for the bindings runtime, and
 * ties each operation to an EndpointsProvider method. A record's GetType_ returns the binding that
 * the matching free function builds, where each entry pairs a wire name with a C++ member name and
 * a kind. NewEndpointsApiInterface combines those bindings with declared errors, provider calls
 * and REST forms, and NewApiSkeleton turns the table into the served interface. A renamed wire
 * name or a changed kind therefore changes what clients must send.
 */
#include "dwixgen/peldor/endpoints.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

namespace {

// The id of a listed endpoint, the answer of create, the list for delete and the id for update
// share this binding, so they name the same resource type.
BindingTypePtr EndpointId() { return Id("com.tuvora.peldor.model.Endpoint"); }

}  // namespace

BindingTypePtr EndpointsBasicAuth::GetType_() const { return EndpointsBasicAuthBindingType(); }
BindingTypePtr EndpointsAuthSpec::GetType_() const { return EndpointsAuthSpecBindingType(); }
BindingTypePtr EndpointsCreateSpec::GetType_() const { return EndpointsCreateSpecBindingType(); }
BindingTypePtr EndpointsInfo::GetType_() const { return EndpointsInfoBindingType(); }
BindingTypePtr EndpointsFilterSpec::GetType_() const { return EndpointsFilterSpecBindingType(); }
BindingTypePtr EndpointsUpdateSpec::GetType_() const { return EndpointsUpdateSpecBindingType(); }

BindingTypePtr EndpointsBasicAuthBindingType() {
  return NewRecordType<EndpointsBasicAuth>(
      "com.tuvora.peldor.endpoints.basic_auth",
      {{"username", "Username", String()}, {"password", "Password", Secret()}});
}

// Both ways are optional and nothing here ties them together, so a value with both, or with
// neither, still converts. Choosing between them is left to the provider.
BindingTypePtr EndpointsAuthSpecBindingType() {
  return NewRecordType<EndpointsAuthSpec>(
      "com.tuvora.peldor.endpoints.auth_spec",
      {{"basic", "Basic", Optional(Ref(EndpointsBasicAuthBindingType))},
       {"token", "Token", Optional(Secret())}});
}

// The kinds without Optional are required: a request lacking uri, name or push_data_format ends as
// invalid_argument before Create runs. A missing port or auth_data arrives as nullopt.
BindingTypePtr EndpointsCreateSpecBindingType() {
  return NewRecordType<EndpointsCreateSpec>(
      "com.tuvora.peldor.endpoints.create_spec",
      {{"uri", "Uri", String()},
       {"port", "Port", Optional(String())},
       {"name", "Name", String()},
       {"auth_data", "AuthData", Optional(Ref(EndpointsAuthSpecBindingType))},
       {"push_data_format", "PushDataFormat", String()}});
}

BindingTypePtr EndpointsInfoBindingType() {
  return NewRecordType<EndpointsInfo>(
      "com.tuvora.peldor.endpoints.info",
      {{"id", "Id", EndpointId()},
       {"uri", "Uri", String()},
       {"port", "Port", Optional(String())},
       {"name", "Name", String()},
       {"auth_data", "AuthData", Optional(Ref(EndpointsAuthSpecBindingType))},
       {"push_data_format", "PushDataFormat", String()},
       {"status", "Status", Enum<EndpointsStatusEnum>()},
       {"status_reason", "StatusReason", Optional(String())},
       {"acqspec_count", "AcqspecCount", String()}});
}

// The status is String and not the enum, so a filter of "enabled" reaches List as sent although
// the enum spells it "ENABLED".
BindingTypePtr EndpointsFilterSpecBindingType() {
  return NewRecordType<EndpointsFilterSpec>(
      "com.tuvora.peldor.endpoints.filter_spec",
      {{"name", "Name", Optional(String())},
       {"push_data_format", "PushDataFormat", Optional(String())},
       {"status", "Status", Optional(String())}});
}

// With Optional on every field, one left out arrives as nullopt, which the provider can tell apart
// from a field sent with empty text.
BindingTypePtr EndpointsUpdateSpecBindingType() {
  return NewRecordType<EndpointsUpdateSpec>(
      "com.tuvora.peldor.endpoints.update_spec",
      {{"uri", "Uri", Optional(String())},
       {"port", "Port", Optional(String())},
       {"name", "Name", Optional(String())},
       {"auth_data", "AuthData", Optional(Ref(EndpointsAuthSpecBindingType))},
       {"push_data_format", "PushDataFormat", Optional(String())},
       {"status", "Status", Optional(Enum<EndpointsStatusEnum>())}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewEndpointsApiInterface(
    std::shared_ptr<EndpointsProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // The errors list acts as a filter: an error the provider returns without its being declared
  // reaches the caller as an internal server error. Hence not_found stands with delete and update,
  // which take ids. Parameter order counts too, since update reads id before endpoint and stops at
  // a missing id. In queryParams the key is the path to the value and the text beside it the URL
  // name, so "?name=n" stands for the field name of filter.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.endpoints",
       .skeletonName = "EndpointsApiInterface",
       .operations = {
           {.name = "create",
            .parameters = {{"endpoint", "Endpoint", Ref(EndpointsCreateSpecBindingType)}},
            .output = EndpointId(),
            .errors = {kError, kInvalidArgument, kUnauthenticated, kUnauthorized},
            .call = Calls<&EndpointsProvider::Create>(impl),
            .rest = {.httpMethod = "POST",
                     .urlTemplate = "/stats/endpoints",
                     .bodyParam = "endpoint"}},
           {.name = "delete",
            .parameters = {{"epids", "Epids", List<std::string>(EndpointId())}},
            .output = Void(),
            .errors = {kError, kInvalidArgument, kNotFound, kUnauthenticated, kUnauthorized},
            .call = Calls<&EndpointsProvider::Delete>(impl),
            .rest = {.httpMethod = "DELETE",
                     .urlTemplate = "/stats/endpoints",
                     .queryParams = {{"epids", "epids"}}}},
           {.name = "list",
            .parameters = {{"filter", "Filter", Optional(Ref(EndpointsFilterSpecBindingType))}},
            .output = List<EndpointsInfo>(Ref(EndpointsInfoBindingType)),
            .errors = {kError, kInvalidArgument, kUnauthenticated, kUnauthorized},
            .call = Calls<&EndpointsProvider::List>(impl),
            .rest = {.httpMethod = "GET",
                     .urlTemplate = "/stats/endpoints",
                     .queryParams = {{"filter.name", "name"},
                                     {"filter.push_data_format", "push_data_format"},
                                     {"filter.status", "status"}}}},
           {.name = "update",
            .parameters = {{"id", "Id", EndpointId()},
                           {"endpoint", "Endpoint", Ref(EndpointsUpdateSpecBindingType)}},
            .output = Void(),
            .errors = {kError, kInvalidArgument, kNotFound, kUnauthenticated, kUnauthorized},
            .call = Calls<&EndpointsProvider::Update>(impl),
            .rest = {.httpMethod = "PATCH",
                     .urlTemplate = "/stats/endpoints/{id}",
                     .pathParams = {{"id", "id"}},
                     .bodyParam = "endpoint"}},
       }});
}

}  // namespace peldor::dwixgen::peldor
