// The request payloads ("operation-input") of the host's operations in the tagged dwix form: a
// structure is {"STRUCTURE": {type name: members}}, an optional value {"OPTIONAL": value or
// null}, a map a list of "map-entry" structures. Members are written in declaration order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "statsprovider/catalogue.h"
#include "statsprovider/implementation/invoker/reqresphandlers/input.h"

namespace peldor::statsprovider::implementation::invoker::reqresphandlers {

// {"STRUCTURE": {name: value}}: one entry, the value held as it is.
struct dwixStructure {
  std::map<std::string, base::reflect::Any> Structure;
};
PELDOR_RECORD(dwixStructure, "reqresphandlers", PELDOR_FIELD(Structure, R"(json:"STRUCTURE")"))

template <class T>
base::reflect::Any Hold(T value) {
  base::reflect::Any held;
  held.Set(base::reflect::TypeOf<T>(), std::make_shared<T>(std::move(value)));
  return held;
}

template <class T>
dwixStructure Structure(std::string name, T value) {
  dwixStructure s;
  s.Structure.emplace(std::move(name), Hold(std::move(value)));
  return s;
}

struct jrpcSince {
  std::int64_t Since = 0;
};
PELDOR_RECORD(jrpcSince, "reqresphandlers", PELDOR_FIELD(Since, R"(json:"since")"))

struct jrpcQueryID {
  QueryID Query;
};
PELDOR_RECORD(jrpcQueryID, "reqresphandlers", PELDOR_FIELD(Query, R"(json:"query")"))

// {"spec": structure}: the create specs of queries and client profiles.
struct jrpcSpec {
  dwixStructure Spec;
};
PELDOR_RECORD(jrpcSpec, "reqresphandlers", PELDOR_FIELD(Spec, R"(json:"spec")"))

// One pair of an instance's resource-id map.
struct jrpcResource {
  std::string Key;
  std::string Value;
};
PELDOR_RECORD(jrpcResource, "reqresphandlers", PELDOR_FIELD(Key, R"(json:"key")"),
              PELDOR_FIELD(Value, R"(json:"value")"))

struct jrpcInstance {
  CID Counter;
  std::int64_t Edition = 0;
  std::int64_t Chandle = 0;
  std::vector<dwixStructure> ResourceIds;  // "map-entry" structures of jrpcResource
};
PELDOR_RECORD(jrpcInstance, "reqresphandlers", PELDOR_FIELD(Counter, R"(json:"counter")"),
              PELDOR_FIELD(Edition, R"(json:"edition")"),
              PELDOR_FIELD(Chandle, R"(json:"chandle")"),
              PELDOR_FIELD(ResourceIds, R"(json:"resource_ids")"))

struct jrpcQueryCreateSpec {
  std::string View;
  std::int64_t TimeToLive = 0;
  std::vector<dwixStructure> Instances;  // "stat_instance" structures of jrpcInstance
};
PELDOR_RECORD(jrpcQueryCreateSpec, "reqresphandlers", PELDOR_FIELD(View, R"(json:"view")"),
              PELDOR_FIELD(TimeToLive, R"(json:"time_to_live")"),
              PELDOR_FIELD(Instances, R"(json:"instances")"))

struct jrpcClientProfileAccessGrant {
  std::string ResourceType;
  Optional Entitlement;
};
PELDOR_RECORD(jrpcClientProfileAccessGrant, "reqresphandlers",
              PELDOR_FIELD(ResourceType, R"(json:"resource_type")"),
              PELDOR_FIELD(Entitlement, R"(json:"entitlement")"))

struct jrpcClientProfileCreateSpec {
  Optional ExternalGroupName;
  std::optional<std::vector<dwixStructure>> Grants;  // null when the spec has none
  Optional Domain;
  Optional IssuerAlias;
};
PELDOR_RECORD(jrpcClientProfileCreateSpec, "reqresphandlers",
              PELDOR_FIELD(ExternalGroupName, R"(json:"external_group_name")"),
              PELDOR_FIELD(Grants, R"(json:"grants")"), PELDOR_FIELD(Domain, R"(json:"domain")"),
              PELDOR_FIELD(IssuerAlias, R"(json:"issuer_alias")"))

// The inner spec of a profile update: the grants that replace the profile's.
struct jrpcClientProfileGrants {
  Optional Grants;
};
PELDOR_RECORD(jrpcClientProfileGrants, "reqresphandlers", PELDOR_FIELD(Grants, R"(json:"grants")"))

struct jrpcClientProfileUpdateSpec {
  ClientProfileID Profile;
  dwixStructure Spec;
};
PELDOR_RECORD(jrpcClientProfileUpdateSpec, "reqresphandlers",
              PELDOR_FIELD(Profile, R"(json:"profile")"), PELDOR_FIELD(Spec, R"(json:"spec")"))

struct jrpcClientProfileFilterSpecStruct {
  Optional ExternalGroupName;
  Optional Domain;
  Optional IssuerAlias;
};
PELDOR_RECORD(jrpcClientProfileFilterSpecStruct, "reqresphandlers",
              PELDOR_FIELD(ExternalGroupName, R"(json:"external_group_name")"),
              PELDOR_FIELD(Domain, R"(json:"domain")"),
              PELDOR_FIELD(IssuerAlias, R"(json:"issuer_alias")"))

struct jrpcClientProfileFilterSpec {
  Optional Filter;
};
PELDOR_RECORD(jrpcClientProfileFilterSpec, "reqresphandlers",
              PELDOR_FIELD(Filter, R"(json:"filter")"))

// The payload of `input`, nil for no input. Copies what it needs; `input` is left unchanged.
base::reflect::Any constructDwixJrpcRequestPayload(const Input& input);

}  // namespace peldor::statsprovider::implementation::invoker::reqresphandlers
