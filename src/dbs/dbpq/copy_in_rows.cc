#include "dbs/dbpq/copy_in_rows.h"

#include <bit>
#include <chrono>
#include <string_view>
#include <utility>

namespace peldor::dbs {
namespace {

// Rows are handed over in pieces of about this size rather than one call per row.
constexpr size_t kChunkBytes = 64 * 1024;

// "PGCOPY\n\377\r\n\0", then no flags and no header extension.
constexpr std::string_view kHeader{"PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19};

// The server counts timestamps in microseconds from 2000-01-01 00:00 UTC.
constexpr std::chrono::sys_days kServerEpoch{std::chrono::year{2000} / 1 / 1};

}  // namespace

copyInRows::copyInRows(std::function<base::Error(std::string&)> send) : send_(std::move(send)) {
  buf_.reserve(kChunkBytes + 1024);
  buf_.append(kHeader);
}

void copyInRows::putInt16(int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  buf_.push_back(static_cast<char>(u >> 8));
  buf_.push_back(static_cast<char>(u & 0xff));
}

void copyInRows::putInt32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int shift = 24; shift >= 0; shift -= 8)
    buf_.push_back(static_cast<char>((u >> shift) & 0xff));
}

void copyInRows::putInt64(int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  for (int shift = 56; shift >= 0; shift -= 8)
    buf_.push_back(static_cast<char>((u >> shift) & 0xff));
}

void copyInRows::beginRow(int16_t numFields) { putInt16(numFields); }

void copyInRows::int8(int64_t v) {
  putInt32(8);
  putInt64(v);
}

void copyInRows::float8(double v) {
  putInt32(8);
  putInt64(std::bit_cast<int64_t>(v));
}

void copyInRows::timestamptz(base::Time t) {
  putInt32(8);
  putInt64((std::chrono::floor<std::chrono::microseconds>(t) - kServerEpoch).count());
}

base::Error copyInRows::endRow() {
  if (buf_.size() < kChunkBytes) return {};
  return send_(buf_);
}

base::Error copyInRows::finish() {
  putInt16(-1);
  return send_(buf_);
}

}  // namespace peldor::dbs
