// DwixChunkReader: reads the frames of a streamed dwix reply from its body, one at a time: a
// length line (at most six hexadecimal digits, then CR LF), that many bytes of data, CR LF.
//
// The end of the body at a frame boundary after at least one frame is io::Eof(); an empty body,
// or one that ends inside a line or a frame, is the error "unexpected EOF". A reader belongs to
// one thread at a time; the body must outlive it.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "base/errors/error.h"
#include "base/io/io.h"

namespace peldor::dwixruntime::protocol::client {

class DwixChunkReader {
 public:
  explicit DwixChunkReader(base::io::Reader& body) : reader_(body) {}
  DwixChunkReader(const DwixChunkReader&) = delete;
  DwixChunkReader& operator=(const DwixChunkReader&) = delete;

  // The next frame's data, without its length line and delimiter.
  base::Result<std::string> ReadChunk();

 private:
  // Reads up to and including the next line feed, giving up past the longest valid line.
  base::Result<std::string> readLine();
  // Appends exactly `n` bytes to `out`; the body's end after none is io::Eof(), after some an
  // unexpected end.
  base::Error readFull(std::string& out, size_t n);
  // Refills the buffer when it is drained; the body's error when nothing came.
  base::Error fill();

  base::io::Reader& reader_;
  std::array<char, 4096> buffer_{};
  size_t start_ = 0;
  size_t end_ = 0;
  bool isEmpty_ = true;
};

// The error of a body that ends where more was due.
const base::Error& UnexpectedEnd();

}  // namespace peldor::dwixruntime::protocol::client
