// The column types the stored records share with the access layer that reads and writes them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace peldor::dbs {

// A row id.
using DbID = int64_t;

// The bytes of a bytea value.
using Bytes = std::vector<uint8_t>;

inline bool ContainsDbID(std::span<const DbID> ids, DbID id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace peldor::dbs
