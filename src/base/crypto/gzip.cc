/*
 * Compresses and expands whole byte strings in memory through zlib streams set up for the gzip
 * wrapper. Gzip knows a bound for its output and finishes in one deflate call; Gunzip does not, so
 * it inflates in chunks and tests the limit after each. Once a stream is initialised, it is ended
 * before the function returns, on failure too.
 */
#include "base/crypto/gzip.h"

#include <zlib.h>

namespace peldor::base::crypto {
namespace {

// zlib's window bits for a gzip header and trailer instead of zlib's own.
constexpr int kGzipWindow = 15 + 16;

Error ZlibError(const char* what, int code) {
  return Error::New(std::string("gzip: ") + what + " failed (" + std::to_string(code) + ")");
}

}  // namespace

Result<std::string> Gzip(std::string_view data) {
  z_stream z{};
  int rc = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) return {{}, ZlibError("deflateInit2", rc)};
  // Asked after deflateInit2 because the bound depends on the stream's settings; with this much
  // room a single Z_FINISH call can complete.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  rc = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return {{}, ZlibError("deflate", rc)};
  out.resize(z.total_out);
  return {std::move(out), {}};
}

Result<std::string> Gunzip(std::string_view data, std::size_t max_size) {
  z_stream z{};
  int rc = inflateInit2(&z, kGzipWindow);
  if (rc != Z_OK) return {{}, ZlibError("inflateInit2", rc)};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char chunk[16384];
  do {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return {{}, ZlibError("inflate", rc)};
    }
    out.append(chunk, sizeof chunk - z.avail_out);
    // Tested after the append, so `out` may pass the limit by up to one chunk before it is
    // dropped; exactly `max_size` bytes are accepted.
    if (out.size() > max_size) {
      inflateEnd(&z);
      return {{}, Error::New("gzip: output exceeds " + std::to_string(max_size) + " bytes")};
    }
  } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return {{}, Error::New("gzip: unexpected end of data")};
  return {std::move(out), {}};
}

}  // namespace peldor::base::crypto
