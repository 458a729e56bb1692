/*
 * Classifies, hashes and compares resource ids. The provider and first-class tests combine the
 * type's own answer with a non-empty IdValue, while equality and hashing both cover the same three
 * fields, which keeps equal ids at equal hashes. The duplicate check relies on that and makes one
 * pass over the list, stopping at the first repeat.
 */
#include "pcommon/rsrc_id.h"

#include <fmt/core.h>

namespace peldor::pcommon {
namespace {

// Hashes the id behind the pointer, so equal ids at different addresses meet in the set; the
// pointer must not be null.
struct PtrHash {
  std::size_t operator()(const RsrcId* id) const noexcept { return RsrcIdHash{}(*id); }
};
struct PtrEq {
  bool operator()(const RsrcId* a, const RsrcId* b) const noexcept { return *a == *b; }
};

}  // namespace

std::string RsrcId::String() const {
  return fmt::format("<{},{},{}>", RsrcType.str(), IdValue, Scheme);
}

bool RsrcId::IsEmpty() const { return RsrcType.empty() && IdValue.empty() && Scheme.empty(); }

bool RsrcId::IsProvider() const { return !IdValue.empty() && RsrcType.IsProviderFCRType(); }

bool RsrcId::IsNonProviderFCR() const {
  return !IdValue.empty() && RsrcType.IsNonProviderFCRType();
}

bool RsrcId::IsFCR() const { return !IdValue.empty() && RsrcType.IsFCRType(); }

std::size_t RsrcIdHash::operator()(const RsrcId& id) const noexcept {
  std::hash<std::string> h;
  std::size_t seed = h(id.RsrcType.str());
  for (const std::string* s : {&id.IdValue, &id.Scheme}) {
    // Mixing in the running seed makes the order of the fields count.
    seed ^= h(*s) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}

RsrcId GetRsrcId(pcommon::RsrcType type, std::string id_value, std::string scheme) {
  return RsrcId{std::move(type), std::move(id_value), std::move(scheme)};
}

bool AreRsrcIdsEqual(const std::optional<RsrcId>& a, const std::optional<RsrcId>& b) {
  if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
  return *a == *b;
}

bool IsDupRsrcId(const RsrcIds& ids) {
  // Equal by AreRsrcIdsEqual means both absent or both present with equal fields.
  bool absent_seen = false;
  // Holds pointers into ids instead of copies, which works because ids is not changed during the
  // scan.
  std::unordered_set<const RsrcId*, PtrHash, PtrEq> seen;
  seen.reserve(ids.size());
  for (const std::optional<RsrcId>& id : ids) {
    if (!id.has_value()) {
      if (absent_seen) return true;
      absent_seen = true;
    } else if (!seen.insert(&*id).second) {
      return true;
    }
  }
  return false;
}

}  // namespace peldor::pcommon
