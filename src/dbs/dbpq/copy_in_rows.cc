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

// Each value is appended in one step: a row is a handful of them, and a call sends many rows.
void copyInRows::putInt16(int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  const char bytes[2] = {static_cast<char>(u >> 8), static_cast<char>(u & 0xff)};
  buf_.append(bytes, sizeof bytes);
}

void copyInRows::beginRow(int16_t numFields) { putInt16(numFields); }

void copyInRows::int8(int64_t v) { putField8(static_cast<uint64_t>(v)); }

void copyInRows::float8(double v) { putField8(std::bit_cast<uint64_t>(v)); }

void copyInRows::timestamptz(base::Time t) {
  putField8(static_cast<uint64_t>(
      (std::chrono::floor<std::chrono::microseconds>(t) - kServerEpoch).count()));
}

void copyInRows::putField8(uint64_t v) {
  // Its length (8) and its eight bytes, most significant first.
  char bytes[12] = {0, 0, 0, 8};
  for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<char>((v >> (56 - 8 * i)) & 0xff);
  buf_.append(bytes, sizeof bytes);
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
