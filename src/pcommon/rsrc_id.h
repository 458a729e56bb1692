// The identifier of a provider or resource everywhere in the service: a map key, a stored row's
// natural key, an API value. JSON: {"rsrc_type": ..., "id_value": ..., "scheme": ...}, the
// scheme left out when empty.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/reflect/type_of.h"
#include "pcommon/rsrc_type.h"

namespace peldor::pcommon {

struct RsrcId {
  // The kind (embedded, so its classification methods are the id's too).
  pcommon::RsrcType RsrcType;
  // The id within the kind and scheme.
  std::string IdValue;
  // How IdValue is to be read; the inventory's managed-object ids use "moid".
  std::string Scheme;

  // "<type,id value,scheme>".
  std::string String() const;
  // All three fields empty.
  bool IsEmpty() const;
  // IdValue not empty and the type a provider type.
  bool IsProvider() const;
  // IdValue not empty and the type a non-provider first-class type.
  bool IsNonProviderFCR() const;
  // IdValue not empty and the type a first-class type.
  bool IsFCR() const;
  // The type a first-class type, whatever the id value.
  bool IsFCRType() const { return RsrcType.IsFCRType(); }
  bool IsProviderFCRType() const { return RsrcType.IsProviderFCRType(); }
  bool IsNonProviderFCRType() const { return RsrcType.IsNonProviderFCRType(); }
  bool SupportsQP(std::string_view qp) const { return RsrcType.SupportsQP(qp); }

  friend bool operator==(const RsrcId&, const RsrcId&) = default;
  friend auto operator<=>(const RsrcId&, const RsrcId&) = default;
};
PELDOR_RECORD(RsrcId, "pcommon", PELDOR_EMBED(RsrcType, R"(json:"rsrc_type")"),
              PELDOR_FIELD(IdValue, R"(json:"id_value")"),
              PELDOR_FIELD(Scheme, R"(json:"scheme,omitempty")"))

struct RsrcIdHash {
  std::size_t operator()(const RsrcId& id) const noexcept;
};

using RsrcIdSet = std::unordered_set<RsrcId, RsrcIdHash>;
// A list of ids that may be absent.
using RsrcIds = std::vector<std::optional<RsrcId>>;

RsrcId GetRsrcId(pcommon::RsrcType type, std::string id_value, std::string scheme);

// True when both are absent; false when only one is; else whether type, id value and scheme are
// equal (exact, case-sensitive).
bool AreRsrcIdsEqual(const std::optional<RsrcId>& a, const std::optional<RsrcId>& b);

// True when two entries of `ids` are equal by AreRsrcIdsEqual (two absent entries included).
bool IsDupRsrcId(const RsrcIds& ids);

// One addressed resource inside data and payloads. JSON: "key", "type", "scheme", "id_value",
// none of them left out when empty.
struct ResourceID {
  std::string Key;
  pcommon::RsrcType Type;
  std::string Scheme;
  std::string IDValue;

  friend bool operator==(const ResourceID&, const ResourceID&) = default;
};
PELDOR_RECORD(ResourceID, "pcommon", PELDOR_FIELD(Key, R"(json:"key")"),
              PELDOR_FIELD(Type, R"(json:"type")"), PELDOR_FIELD(Scheme, R"(json:"scheme")"),
              PELDOR_FIELD(IDValue, R"(json:"id_value")"))

}  // namespace peldor::pcommon

template <>
struct std::hash<peldor::pcommon::RsrcId> : peldor::pcommon::RsrcIdHash {};
