// Resource types and their classification. A resource type is text, so values this build does
// not know pass through unchanged; two fixed sets, built once and only read afterwards, say
// which types are first-class (FCR) types that an acquisition spec may name:
//   provider types:                 "HOST", "PELDOR", "NAXT", "OBS", "DURV"
//   non-provider first-class types: "VM", "DVS"
// Other values (for example "GW_SPAN", the kind of span data) are plain labels.
#pragma once

#include <compare>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/reflect/type_of.h"
#include "pcommon/query_predicate.h"

namespace peldor::pcommon {

// Converts implicitly from text, as the type is its text.
struct RsrcType : base::reflect::TextEnum {
  RsrcType() = default;
  RsrcType(std::string v) : TextEnum(std::move(v)) {}         // NOLINT
  RsrcType(const char* v) : TextEnum(v) {}                    // NOLINT
  RsrcType(std::string_view v) : TextEnum(std::string(v)) {}  // NOLINT

  const std::string& str() const { return value; }
  bool empty() const { return value.empty(); }

  // In the provider set.
  bool IsProviderFCRType() const;
  // In the non-provider first-class set.
  bool IsNonProviderFCRType() const;
  // In either set.
  bool IsFCRType() const;
  // Whether a spec may use `qp` with this type: "" and "EQUAL" always; "ALL" for "VM" and for
  // types in neither set; nothing else (the values are case-sensitive).
  bool SupportsQP(std::string_view qp) const;

  friend bool operator==(const RsrcType&, const RsrcType&) = default;
  friend auto operator<=>(const RsrcType&, const RsrcType&) = default;
};
PELDOR_ENUM(RsrcType, "pcommon")

inline const RsrcType RsrcTypeHost{"HOST"};
inline const RsrcType RsrcTypePeldor{"PELDOR"};
inline const RsrcType RsrcTypeNaxt{"NAXT"};
inline const RsrcType RsrcTypeObs{"OBS"};
inline const RsrcType RsrcTypeDurv{"DURV"};
inline const RsrcType RsrcTypeVM{"VM"};
inline const RsrcType RsrcTypeDVS{"DVS"};
inline const RsrcType RsrcTypeGwSpan{"GW_SPAN"};

struct RsrcTypeHash {
  std::size_t operator()(const RsrcType& t) const noexcept {
    return std::hash<std::string>{}(t.str());
  }
};

using RsrcTypeSet = std::unordered_set<RsrcType, RsrcTypeHash>;

// The two fixed sets.
const RsrcTypeSet& ProviderRsrcTypes();
const RsrcTypeSet& NonProviderFCRRsrcTypes();

}  // namespace peldor::pcommon

template <>
struct std::hash<peldor::pcommon::RsrcType> : peldor::pcommon::RsrcTypeHash {};
