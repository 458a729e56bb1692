/*
 * Keeps a host's client profiles in a vector in the order they were added, and answers create,
 * list and update requests from it. Create refuses a duplicate identity and otherwise hands over
 * to Add, which also takes profiles directly and numbers them. Listing and updating scan the
 * vector linearly. Profiles takes no lock, so callers sharing one across threads must serialize
 * their calls.
 */
#include <algorithm>

#include "testing/qbx_operations.h"

namespace peldor::testing::qbx {
namespace {

using json::Value;

std::vector<QbxClientProfile::Grant> ProfileGrants(
    const std::optional<std::vector<Grant>>& grants) {
  std::vector<QbxClientProfile::Grant> out;
  // Absent grants and an empty list both give no grants.
  if (!grants) return out;
  for (const Grant& g : *grants) out.push_back({g.resource_type, g.entitlement});
  return out;
}

// True when `profile` has every member that `filter` sets.
bool Matches(const QbxClientProfile& profile, const ProfileSpec& filter) {
  auto same = [](const std::optional<std::string>& want, const std::optional<std::string>& have) {
    // An unset filter member matches anything; a set one never matches an unset profile member.
    return !want || want == have;
  };
  return same(filter.external_group_name, profile.external_group_name) &&
         same(filter.domain, profile.domain) && same(filter.issuer_alias, profile.issuer_alias);
}

Value OptionalText(const std::optional<std::string>& text) {
  return text ? Value::String(*text) : Value();
}

}  // namespace

std::string Profiles::Add(QbxClientProfile profile) {
  // Overwrites any id the caller set; the first profile becomes "profile-1".
  profile.id = "profile-" + std::to_string(++created_);
  profiles_.push_back(std::move(profile));
  return profiles_.back().id;
}

std::variant<std::string, ApiFailure> Profiles::Create(const ProfileSpec& spec) {
  for (const QbxClientProfile& p : profiles_) {
    // Unlike in Matches, unset equals only unset here: group "ops" without a domain and "ops" with
    // domain "a" can coexist.
    if (p.external_group_name == spec.external_group_name && p.domain == spec.domain &&
        p.issuer_alias == spec.issuer_alias) {
      return ApiFailure{"ALREADY_EXISTS",
                        "com.tuvora.qbx.authentication.client_profiles.already_exists",
                        "A client profile for this group, domain and issuer exists: " + p.id,
                        {p.id}};
    }
  }
  return Add({.id = "",
              .external_group_name = spec.external_group_name,
              .domain = spec.domain,
              .issuer_alias = spec.issuer_alias,
              .grants = ProfileGrants(spec.grants)});
}

Value Profiles::ListOutput(const ProfileSpec& filter) const {
  Value list = Value::Array();
  for (const QbxClientProfile& p : profiles_) {
    if (!Matches(p, filter)) continue;
    Value grants = Value::Array();
    for (const QbxClientProfile::Grant& g : p.grants) {
      grants.Push(Value::Object({{"resource_type", Value::String(g.resource_type)},
                                 {"entitlement", OptionalText(g.entitlement)}}));
    }
    list.Push(
        Value::Object({{"client_profile", Value::String(p.id)}, {"grants", std::move(grants)}}));
  }
  return list;
}

std::optional<ApiFailure> Profiles::Update(const ProfileUpdate& update) {
  auto it = std::find_if(profiles_.begin(), profiles_.end(),
                         [&](const QbxClientProfile& p) { return p.id == update.profile; });
  if (it == profiles_.end()) {
    return ApiFailure{"NOT_FOUND",
                      "com.tuvora.qbx.authentication.client_profiles.not_found",
                      "No client profile " + update.profile,
                      {update.profile}};
  }
  // Replaces the whole list rather than merging, so an update without grants clears them.
  it->grants = ProfileGrants(update.grants);
  return std::nullopt;
}

}  // namespace peldor::testing::qbx
