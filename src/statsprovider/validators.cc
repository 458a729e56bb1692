#include "statsprovider/validators.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "plogger/field.h"
#include "statsprovider/logger.h"
#include "util/trim_space.h"

namespace peldor::statsprovider {
namespace {

constexpr std::string_view kBadChars = "!@#$%^&*|<>{}=+?,:;~\"'/\\`";

// The code point of the UTF-8 sequence at s[i] and its length; a byte that starts no valid
// sequence (stray, truncated, overlong or a surrogate) reads as one byte of no code point.
struct Rune {
  char32_t cp;
  size_t len;
};
constexpr char32_t kNoRune = 0xFFFD;

Rune DecodeRune(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  const uint8_t b0 = b(0);
  if (b0 < 0x80) return {b0, 1};
  size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kNoRune, 1};
  }
  if (i + len > s.size()) return {kNoRune, 1};
  for (size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return {kNoRune, 1};
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kNoRune, 1};
  return {cp, len};
}

bool HoldsSpace(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    Rune r = DecodeRune(s, i);
    if (util::IsSpaceRune(r.cp)) return true;
    i += r.len;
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
    if (key != kSelfKey && IsBadIdentifier(key)) return true;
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
    if (!def.Parent.empty() && def.Parent != kSelfKey && !isKey(def.Parent)) return true;
    for (size_t j = 0; j < i; ++j) {
      if (schema[j].Key == def.Key) return true;
    }
  }
  return false;
}

}  // namespace peldor::statsprovider
