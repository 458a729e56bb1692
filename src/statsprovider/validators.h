// The validators that guard the stores against what providers send. They only answer a flag;
// IsBadStatsCounter writes one warning record when it refuses a counter for its size. Safe from
// any thread.
#pragma once

#include <string_view>
#include <vector>

#include "pcommon/rsrc_type.h"
#include "statsprovider/catalogue.h"
#include "statsprovider/resource_addr.h"

namespace peldor::statsprovider {

// The key of the level that names the provider itself.
inline constexpr std::string_view kSelfKey = "@self";

// True for an empty text, a text holding any Unicode white space (decoded as UTF-8; bytes that
// are not UTF-8 are not white space) or any of ! @ # $ % ^ & * | < > { } = + ? , : ; ~ " ' /,
// the backslash and the backquote.
bool IsBadIdentifier(std::string_view s);

// True when some level's Key other than "@self" is a bad identifier, or equals the Key of an
// earlier level (so "@self" may appear once).
bool IsBadRsrcAddrKey(const ResourceAddr& addr);
// IsBadRsrcAddrTypeIn of the levels' types.
bool IsBadRsrcAddrType(const ResourceAddr& addr);
// True when any type is a bad identifier; an empty list is good.
bool IsBadRsrcAddrTypeIn(const std::vector<pcommon::RsrcType>& types);
// True for an absent or empty address, then by IsBadRsrcAddrKey, then IsBadRsrcAddrType.
// Scheme and IDValue are never examined.
bool IsBadRsrcAddr(const ResourceAddr* addr);

// True for a counter the stores must refuse: absent; empty schema or no editions; more than
// maxLenRids schema entries or maxLenMetas editions (logged at warning level "Counter rejected
// due to DOS concern"); a bad Cid or Metric; then per schema entry in order: a second "@self"
// key or another bad key, a bad type, a Parent (other than "" and "@self") that is no key of the
// schema, a key equal to an earlier one. Labels, query options and editions are not examined.
bool IsBadStatsCounter(const StatsCounter* counter);

}  // namespace peldor::statsprovider
