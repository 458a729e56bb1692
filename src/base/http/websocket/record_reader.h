// Records of a length-prefixed byte stream, as peers write them on the raw stream of an upgrade:
// a 4-byte unsigned big-endian length, then that many bytes. The reader buffers 4096 bytes at a
// time; a payload longer than the buffer goes straight from the stream into the record. Bytes
// the upgrade's answer carried are read first (the raw stream hands them over).
//
// A reader belongs to one thread; the stream must outlive it. Closing the stream from another
// thread makes a read in progress fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/errors/error.h"
#include "base/http/websocket/websocket.h"
#include "base/sync/context.h"

namespace peldor::base::http {

// Where reading a record stopped.
enum class RecordFailure {
  kNone,
  // The stream failed or ended inside the length.
  kLength,
  // The length is above the maximum; nothing of the payload was read.
  kTooLarge,
  // The stream failed or ended inside the payload.
  kPayload,
};

struct PrefixedRecord {
  std::string payload;
  // The length the prefix gave, once it was read whole.
  std::uint32_t length = 0;
  RecordFailure failure = RecordFailure::kNone;
  // Set with any failure.
  Error err;
};

class PrefixedRecordReader {
 public:
  static constexpr std::size_t kBufferSize = 4096;
  static constexpr std::size_t kLengthSize = 4;

  explicit PrefixedRecordReader(RawConn& conn) : conn_(conn) {}

  // The next record, whose payload may hold at most `maxLength` bytes. Every read is bounded by
  // `ctx`. After a failure the stream's position is undefined: read no further.
  PrefixedRecord Next(const Context& ctx, std::uint32_t maxLength);

 private:
  // Appends exactly `n` bytes to `out`.
  Error readFull(const Context& ctx, std::size_t n, std::string& out);

  RawConn& conn_;
  std::string buffer_;
  std::size_t position_ = 0;
};

}  // namespace peldor::base::http
