/*
 * Turns an operation input into the type-erased value that the encoder writes as
 * "operation-input". The variant's type picks a branch, a helper copies the spec's members into a
 * jrpc record, and Structure puts that record under its type name where the wire form wants a
 * tagged structure. Hold then moves the outcome into a reflect value that owns it, so nothing in
 * the payload points back into the input. The helpers share only the constant names.
 */
#include "statsprovider/implementation/invoker/reqresphandlers/payload.h"

#include <type_traits>

namespace peldor::statsprovider::implementation::invoker::reqresphandlers {
namespace {

// These names go on the wire verbatim, as the single key inside "STRUCTURE". The tests spell them
// out in full, so a changed name has to change there too.
constexpr const char* kCreateSpecType = "com.tuvora.stats.provider.queries.create_spec";
constexpr const char* kInstanceType = "com.tuvora.stats.provider.queries.stat_instance";
constexpr const char* kMapEntryType = "map-entry";
constexpr const char* kProfileCreateSpecType =
    "com.tuvora.qbx.authentication.client_profiles.create_spec";
constexpr const char* kAccessGrantType =
    "com.tuvora.qbx.authentication.client_profiles.access_grant";
constexpr const char* kProfileUpdateSpecType =
    "com.tuvora.qbx.authentication.client_profiles.update_spec";
constexpr const char* kFilterSpecType = "com.tuvora.qbx.authentication.client_profiles.filter_spec";

// Every query the service creates is of this view.
constexpr const char* kQueryView = "peldor";

// Unset text leaves Optional_ empty and is written {"OPTIONAL":null}. Text that is set but empty
// is still held, so the two stay distinct.
Optional OptionalText(const std::optional<std::string>& text) {
  Optional o;
  if (text) o.Optional_ = Hold(*text);
  return o;
}

jrpcSince reconstructSince(std::int64_t since) { return {since}; }

jrpcQueryID reconstructQueryID(const QueryID& id) { return {id}; }

std::vector<dwixStructure> reconstructInstances(const std::vector<CounterInstance>& instances) {
  std::vector<dwixStructure> out;
  out.reserve(instances.size());
  for (const CounterInstance& instance : instances) {
    // Filled by position: Cid, Mid and Chandle become counter, edition and chandle. The last two
    // are both integers, so swapping them would still compile. {"cpu.usage", 2, 31} gives edition
    // 2 and chandle 31.
    jrpcInstance i{instance.Cid, instance.Mid, instance.Chandle, {}};
    i.ResourceIds.reserve(instance.ResourceIds.size());
    for (const auto& [key, value] : instance.ResourceIds) {
      i.ResourceIds.push_back(Structure(kMapEntryType, jrpcResource{key, value}));
    }
    // The instance is moved only after its resource ids are complete, since the structure takes it
    // over here.
    out.push_back(Structure(kInstanceType, std::move(i)));
  }
  return out;
}

jrpcSpec reconstructCreateSpec(const CreateSpec& spec) {
  return {
      Structure(kCreateSpecType, jrpcQueryCreateSpec{kQueryView, spec.TimeToLive,
                                                     reconstructInstances(spec.CounterInstances)})};
}

std::vector<dwixStructure> reconstructGrants(const std::vector<ClientProfileAccessGrant>& grants) {
  std::vector<dwixStructure> out;
  out.reserve(grants.size());
  for (const ClientProfileAccessGrant& grant : grants) {
    out.push_back(Structure(
        kAccessGrantType,
        jrpcClientProfileAccessGrant{grant.ResourceType, OptionalText(grant.Entitlement)}));
  }
  return out;
}

jrpcSpec recontructClientProfileCreateSpec(const ClientProfileCreateSpec& spec) {
  // Grants starts as nullopt and stays so for an empty list, which writes a bare null rather than
  // [] or {"OPTIONAL":null}.
  jrpcClientProfileCreateSpec z{OptionalText(spec.ExternalGroupName), std::nullopt,
                                OptionalText(spec.Domain), OptionalText(spec.IssuerAlias)};
  if (!spec.Grants.empty()) z.Grants = reconstructGrants(spec.Grants);
  return {Structure(kProfileCreateSpecType, std::move(z))};
}

jrpcClientProfileUpdateSpec recontructClientProfileUpdateSpec(const ClientProfileUpdateSpec& spec) {
  jrpcClientProfileGrants grants;
  // Unlike in the create spec, the list sits inside an Optional here. An empty list is written
  // {"OPTIONAL":null}, never as an empty array.
  if (!spec.Grants.empty()) grants.Grants.Optional_ = Hold(reconstructGrants(spec.Grants));
  return {spec.ProfileID, Structure(kProfileUpdateSpecType, std::move(grants))};
}

jrpcClientProfileFilterSpec recontructClientProfileFilterSpec(const ClientProfileFilterSpec& spec) {
  jrpcClientProfileFilterSpec filter;
  // One set member is enough to send the filter structure, and then all three members are written.
  // With only the domain "corp" set, the other two go out as {"OPTIONAL":null}; with none set, the
  // whole filter does.
  if (spec.ExternalGroupName || spec.Domain || spec.IssuerAlias) {
    filter.Filter.Optional_ = Hold(Structure(
        kFilterSpecType, jrpcClientProfileFilterSpecStruct{OptionalText(spec.ExternalGroupName),
                                                           OptionalText(spec.Domain),
                                                           OptionalText(spec.IssuerAlias)}));
  }
  return filter;
}

}  // namespace

base::reflect::Any constructDwixJrpcRequestPayload(const Input& input) {
  return std::visit(
      [](const auto& in) -> base::reflect::Any {
        using T = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          // A default Any is nil, which the encoder writes as null.
          return {};
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return Hold(reconstructSince(in));
        } else if constexpr (std::is_same_v<T, QueryID>) {
          return Hold(reconstructQueryID(in));
        } else if constexpr (std::is_same_v<T, EmptyInput>) {
          return Hold(in);
        } else if constexpr (std::is_same_v<T, CreateSpec>) {
          return Hold(reconstructCreateSpec(in));
        } else if constexpr (std::is_same_v<T, ClientProfileCreateSpec>) {
          return Hold(recontructClientProfileCreateSpec(in));
        } else if constexpr (std::is_same_v<T, ClientProfileUpdateSpec>) {
          return Hold(recontructClientProfileUpdateSpec(in));
        } else {
          // Stops the build when Input gains an alternative without a branch of its own, instead
          // of letting it fall into the filter case.
          static_assert(std::is_same_v<T, ClientProfileFilterSpec>);
          return Hold(recontructClientProfileFilterSpec(in));
        }
      },
      input);
}

}  // namespace peldor::statsprovider::implementation::invoker::reqresphandlers
