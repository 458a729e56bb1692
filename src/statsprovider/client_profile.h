// The client-profile records of a QBX host: the profile the service registers on a host that
// refuses its identity, so that the host accepts its tokens. Only the host provider uses them,
// and its request builder writes them in the dwix form; the JSON keys are those of the host's
// answers. Plain values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "statsprovider/text_types.h"

namespace peldor::statsprovider {

struct ClientProfileAccessGrant {
  std::string ResourceType;
  std::optional<std::string> Entitlement;
};
PELDOR_RECORD(ClientProfileAccessGrant, "statsprovider",
              PELDOR_FIELD(ResourceType, R"(json:"resource_type")"),
              PELDOR_FIELD(Entitlement, R"(json:"entitlement")"))

struct ClientProfileCreateSpec {
  std::optional<std::string> ExternalGroupName;
  std::vector<ClientProfileAccessGrant> Grants;
  std::optional<std::string> Domain;
  std::optional<std::string> IssuerAlias;
};
PELDOR_RECORD(ClientProfileCreateSpec, "statsprovider", PELDOR_FIELD(ExternalGroupName, ""),
              PELDOR_FIELD(Grants, ""), PELDOR_FIELD(Domain, ""), PELDOR_FIELD(IssuerAlias, ""))

struct ClientProfileUpdateSpec {
  ClientProfileID ProfileID;
  std::vector<ClientProfileAccessGrant> Grants;
};
PELDOR_RECORD(ClientProfileUpdateSpec, "statsprovider", PELDOR_FIELD(ProfileID, ""),
              PELDOR_FIELD(Grants, ""))

// A member left unset does not filter.
struct ClientProfileFilterSpec {
  std::optional<std::string> ExternalGroupName;
  std::optional<std::string> Domain;
  std::optional<std::string> IssuerAlias;
};
PELDOR_RECORD(ClientProfileFilterSpec, "statsprovider", PELDOR_FIELD(ExternalGroupName, ""),
              PELDOR_FIELD(Domain, ""), PELDOR_FIELD(IssuerAlias, ""))

// One profile of a host's list.
struct ClientProfileSummary {
  ClientProfileID ProfileID;
  std::vector<ClientProfileAccessGrant> Grants;
};
PELDOR_RECORD(ClientProfileSummary, "statsprovider",
              PELDOR_FIELD(ProfileID, R"(json:"client_profile")"),
              PELDOR_FIELD(Grants, R"(json:"grants")"))

}  // namespace peldor::statsprovider
