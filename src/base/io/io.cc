/*
 * Implements the in-memory streams and ReadAll, which drains a Reader in chunks until the shared
 * Eof() error.
 */
#include "base/io/io.h"

#include <algorithm>
#include <array>

namespace peldor::base::io {

const Error& Eof() {
  static const Error eof = Error::New("EOF");
  return eof;
}

Result<std::size_t> StringReader::Read(std::span<char> buf) {
  // Only empty data is the end; an empty buf gives 0 without an error.
  if (data_.empty()) return {0, Eof()};
  std::size_t n = std::min(buf.size(), data_.size());
  std::copy_n(data_.data(), n, buf.data());
  data_.remove_prefix(n);
  return {n, {}};
}

Error StringWriter::Write(std::string_view data) {
  out_.append(data);
  return {};
}

Result<std::string> ReadAll(Reader& reader) {
  std::string out;
  std::array<char, 32 * 1024> chunk;
  for (;;) {
    auto [n, err] = reader.Read(chunk);
    // Appended before the error is examined, because a failing Read may still deliver bytes.
    out.append(chunk.data(), n);
    if (err.Is(Eof())) return {std::move(out), {}};
    if (err) return {std::move(out), err};
  }
}

}  // namespace peldor::base::io
