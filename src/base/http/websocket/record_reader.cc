/*
 * Cuts a byte stream into length-prefixed records. Next reads the length and then the payload
 * through readFull, which empties the buffer before it asks the stream for more. The buffer
 * outlives each call, so bytes read past one record begin the next.
 */
#include "base/http/websocket/record_reader.h"

#include <algorithm>
#include <utility>

namespace peldor::base::http {

PrefixedRecord PrefixedRecordReader::Next(const Context& ctx, std::uint32_t maxLength) {
  PrefixedRecord record;
  std::string prefix;
  if (Error err = readFull(ctx, kLengthSize, prefix)) {
    record.failure = RecordFailure::kLength;
    record.err = std::move(err);
    return record;
  }
  // Most significant byte first: 0, 0, 1, 2 gives 1 * 256 + 2 = 258.
  for (unsigned char byte : prefix) record.length = (record.length << 8) | byte;
  // Checked before the reserve, so a peer's huge length allocates nothing.
  if (record.length > maxLength) {
    record.failure = RecordFailure::kTooLarge;
    record.err = Error::New("record of " + std::to_string(record.length) +
                            " bytes is longer than the maximum of " + std::to_string(maxLength));
    return record;
  }
  record.payload.reserve(record.length);
  if (Error err = readFull(ctx, record.length, record.payload)) {
    record.failure = RecordFailure::kPayload;
    record.err = std::move(err);
    record.payload.clear();
  }
  return record;
}

Error PrefixedRecordReader::readFull(const Context& ctx, std::size_t n, std::string& out) {
  while (n > 0) {
    if (position_ < buffer_.size()) {
      const std::size_t take = std::min(n, buffer_.size() - position_);
      out.append(buffer_, position_, take);
      position_ += take;
      n -= take;
      continue;
    }
    // A part at least as long as the buffer would only pass through it.
    const bool direct = n >= kBufferSize;
    auto [bytes, err] = conn_.Read(ctx, direct ? n : kBufferSize);
    if (err) return err;
    // Without this an empty read would leave n unchanged and the loop would never end.
    if (bytes.empty()) return Error::New("raw stream: a read returned no bytes");
    if (direct) {
      out += bytes;
      n -= bytes.size();
    } else {
      // Reached only once the old buffer is used up, so no unread bytes are lost.
      buffer_ = std::move(bytes);
      position_ = 0;
    }
  }
  return {};
}

}  // namespace peldor::base::http
