/*
 * Decides whether resource addresses and counters received from providers are well formed. The
 * address and counter checks all rest on IsBadIdentifier, and each stops at the first rule broken.
 * The checks keep no state and change nothing in their input.
 */
#include "statsprovider/validators.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/strings/strings.h"
#include "base/utf8/utf8.h"
#include "plogger/field.h"
#include "statsprovider/logger.h"

namespace peldor::statsprovider {
namespace {

// White space is left to HoldsSpace. Dots, dashes, underscores, brackets and parentheses are not
// listed, so "cpu.usage-avg_(x)[0]" passes.
constexpr std::string_view kBadChars = "!@#$%^&*|<>{}=+?,:;~\"'/\\`";

bool HoldsSpace(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const base::utf8::DecodedRune r = base::utf8::DecodeRune(s.substr(i));
    if (!r.Invalid() && base::strings::IsSpace(r.rune)) return true;
    // Invalid bytes are stepped over too; the loop ends only because every decoded step has a
    // width above zero.
    i += r.width;
  }
  return false;
}

}  // namespace

bool IsBadIdentifier(std::string_view s) {
  return s.empty() || s.find_first_of(kBadChars) != std::string_view::npos || HoldsSpace(s);
}

bool IsBadRsrcAddrKey(const ResourceAddr& addr) {
  for (size_t i = 0; i < addr.size(); ++i) {
    const std::string& key = addr[i].Key;
    // "@" is a refused character, so "@self" has to be exempted before the identifier check.
    if (key != kSelfKey && IsBadIdentifier(key)) return true;
    // With keys vm, host, vm the third level matches the first and the address is refused. A
    // second "@self" is caught here as well.
    for (size_t j = 0; j < i; ++j) {
      if (addr[j].Key == key) return true;
    }
  }
  return false;
}

bool IsBadRsrcAddrType(const ResourceAddr& addr) {
  std::vector<pcommon::RsrcType> types;
  types.reserve(addr.size());
  for (const ResourceID& id : addr) types.push_back(id.Type);
  return IsBadRsrcAddrTypeIn(types);
}

bool IsBadRsrcAddrTypeIn(const std::vector<pcommon::RsrcType>& types) {
  return std::any_of(types.begin(), types.end(),
                     [](const pcommon::RsrcType& t) { return IsBadIdentifier(t.str()); });
}

bool IsBadRsrcAddr(const ResourceAddr* addr) {
  if (addr == nullptr || addr->empty()) return true;
  return IsBadRsrcAddrKey(*addr) || IsBadRsrcAddrType(*addr);
}

bool IsBadStatsCounter(const StatsCounter* counter) {
  if (counter == nullptr || counter->RsrcIDSchema.empty() || counter->Metadata.empty()) {
    return true;
  }
  const std::vector<ResourceIDDef>& schema = counter->RsrcIDSchema;
  // The size test comes before the nested loops below, whose work grows with the square of the
  // schema size. Exactly the maximum is still accepted.
  if (schema.size() > maxLenRids || counter->Metadata.size() > maxLenMetas) {
    Logger().Warn(
        "Counter rejected due to DOS concern",
        plogger::Int("len(statsCounter.Metadata)", static_cast<int64_t>(counter->Metadata.size())),
        plogger::Int("len(statsCounter.RsrcIDSchema)", static_cast<int64_t>(schema.size())));
    return true;
  }
  if (IsBadIdentifier(counter->Cid.str()) || IsBadIdentifier(counter->Metric)) return true;
  const auto isKey = [&](const std::string& key) {
    return std::any_of(schema.begin(), schema.end(),
                       [&](const ResourceIDDef& def) { return def.Key == key; });
  };
  bool seenSelf = false;
  for (size_t i = 0; i < schema.size(); ++i) {
    const ResourceIDDef& def = schema[i];
    if (def.Key == kSelfKey) {
      if (seenSelf) return true;
      seenSelf = true;
    } else if (IsBadIdentifier(def.Key)) {
      return true;
    }
    if (IsBadIdentifier(def.TypeInfo.Type.str())) return true;
    // The whole schema is searched, so a parent may be listed later or be the entry itself.
    // "@self" is accepted even when no entry has that key.
    if (!def.Parent.empty() && def.Parent != kSelfKey && !isKey(def.Parent)) return true;
    for (size_t j = 0; j < i; ++j) {
      if (schema[j].Key == def.Key) return true;
    }
  }
  return false;
}

}  // namespace peldor::statsprovider
