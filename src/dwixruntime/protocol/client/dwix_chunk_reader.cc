/*
 * Cuts a byte stream into frames. ReadChunk takes a length line from readLine, then the data and
 * its delimiter from readFull. Both draw on one buffer that fill refills only once it is drained,
 * so bytes that arrive beyond the current line or frame wait there for the next step.
 */
#include "dwixruntime/protocol/client/dwix_chunk_reader.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/gofmt/strconv.h"

namespace peldor::dwixruntime::protocol::client {
namespace {

// Six hexadecimal digits and CR LF: frames of up to 16,777,215 bytes.
constexpr size_t kMaxLengthLine = 8;
// A longer line cannot become valid: reading stops there instead of buffering it.
constexpr size_t kLongestLineRead = 4096;

}  // namespace

const base::Error& UnexpectedEnd() {
  static const base::Error err = base::Error::New("unexpected EOF");
  return err;
}

// Bytes take precedence over an error that arrives with them. A read that gives neither is
// repeated, so success means that at least one byte is buffered.
base::Error DwixChunkReader::fill() {
  if (start_ < end_) return {};
  start_ = end_ = 0;
  for (;;) {
    auto [n, err] = reader_.Read(std::span<char>(buffer_.data(), buffer_.size()));
    end_ = n;
    if (n > 0) return {};
    if (err) return err;
  }
}

base::Result<std::string> DwixChunkReader::readLine() {
  std::string line;
  for (;;) {
    if (base::Error err = fill()) {
      // The plain end passes through only when a line has been read before and no part of a new
      // one has arrived.
      if (err.Is(base::io::Eof()) && (isEmpty_ || !line.empty())) return {"", UnexpectedEnd()};
      return {"", err};
    }
    const char* from = buffer_.data() + start_;
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - start_));
    // Takes the line feed too, or the whole buffer when there is none yet.
    const size_t take = lf != nullptr ? static_cast<size_t>(lf - from) + 1 : end_ - start_;
    line.append(from, take);
    start_ += take;
    if (lf != nullptr) return {std::move(line), {}};
    if (line.size() > kLongestLineRead) {
      return {"", base::Error::New("provided length is above the max supported frame size")};
    }
  }
}

base::Error DwixChunkReader::readFull(std::string& out, size_t n) {
  const size_t before = out.size();
  // ReadChunk limits the line to six digits before it calls this, so a peer's length reserves at
  // most 16,777,217 bytes.
  out.reserve(before + n);
  while (out.size() - before < n) {
    if (base::Error err = fill()) {
      if (err.Is(base::io::Eof()) && out.size() > before) return UnexpectedEnd();
      return err;
    }
    const size_t take = std::min(n - (out.size() - before), end_ - start_);
    out.append(buffer_.data() + start_, take);
    start_ += take;
  }
  return {};
}

// For "1a\r\n" the digits "1a" give 26, so 28 bytes are read and the last two, CR LF, are checked
// and cut off.
base::Result<std::string> DwixChunkReader::ReadChunk() {
  auto [line, lineErr] = readLine();
  if (lineErr) return {"", lineErr};
  isEmpty_ = false;
  // A lone line feed has size 1; the size test keeps the index from going below zero.
  if (line.size() < 2 || line[line.size() - 2] != '\r') {
    return {"", base::Error::New("missing \\r at the end of chunk's length segment")};
  }
  if (line.size() > kMaxLengthLine) {
    return {"", base::Error::New("provided length is above the max supported frame size")};
  }
  auto [length, parseErr] =
      base::gofmt::ParseInt(std::string_view(line).substr(0, line.size() - 2), 16, 64);
  if (parseErr) return {"", parseErr};
  // The parser takes a sign; a frame cannot have a negative length.
  if (length < 0) {
    // Must come before the conversion to size_t, where -5 would become a huge count.
    return {"", base::Error::New("negative frame length " + std::to_string(length))};
  }
  std::string frame;
  // Even an empty frame reads two bytes here, so the subtraction below cannot underflow.
  if (base::Error err = readFull(frame, static_cast<size_t>(length) + 2)) return {"", err};
  if (frame.compare(frame.size() - 2, 2, "\r\n") != 0) {
    return {"", base::Error::New("valid delimiter is not provided at the end of frame data")};
  }
  frame.resize(frame.size() - 2);
  return {std::move(frame), {}};
}

}  // namespace peldor::dwixruntime::protocol::client
