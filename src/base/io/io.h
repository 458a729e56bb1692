// Byte streams as the service's codecs and transfers see them: a Reader hands out bytes in
// pieces until the end of its data, a Writer takes them. The end of the data is the error Eof(),
// which callers tell apart from failures with Error::Is.
//
// A Reader or Writer belongs to one thread at a time unless its own header says otherwise.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::base::io {

// The end of the data: not a failure.
const Error& Eof();

class Reader {
 public:
  virtual ~Reader() = default;
  // Fills the front of `buf` and returns how many bytes it filled. At the end of the data it
  // returns 0 with Eof(); a failure returns the bytes read before it (possibly 0) and the error.
  // A Reader may return fewer bytes than asked for without being at the end.
  virtual Result<std::size_t> Read(std::span<char> buf) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Takes all of `data` or fails; a short write is a failure.
  virtual Error Write(std::string_view data) = 0;
};

// Reads the bytes of a text held elsewhere, which must outlive the reader.
class StringReader final : public Reader {
 public:
  explicit StringReader(std::string_view data) : data_(data) {}
  Result<std::size_t> Read(std::span<char> buf) override;

 private:
  std::string_view data_;
};

// Appends what it is given to a text held elsewhere, which must outlive the writer.
class StringWriter final : public Writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  Error Write(std::string_view data) override;

 private:
  std::string& out_;
};

// Reads `reader` to its end; a failure returns what was read before it and the error.
Result<std::string> ReadAll(Reader& reader);

}  // namespace peldor::base::io
