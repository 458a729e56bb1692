/*
 * Replaces a file by its gzip copy. GzipFile opens both files and Compress streams the data
 * between them in 64 KiB pieces, so memory use does not grow with the file. The source is removed
 * last, once the copy has been written, synced and closed.
 */
#include "plogger/gzip_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace peldor::plogger {
namespace {

// Reads errno, so call it before anything else can change that.
base::Error Errno(std::string_view what, const std::string& path) {
  return base::Error::New(fmt::format("{} {}: {}", what, path, std::strerror(errno)));
}

// Streams `in` through deflate with a gzip wrapper into `out`.
base::Error Compress(int in, int out, const std::string& src, const std::string& dst) {
  z_stream zs{};
  // windowBits 15 + 16 asks zlib for the gzip wrapper instead of the zlib one.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return base::Error::New("gzip: cannot initialise the compressor");
  }
  std::vector<unsigned char> inbuf(64 * 1024);
  std::vector<unsigned char> outbuf(64 * 1024);
  base::Error err;
  int flush = Z_NO_FLUSH;
  // End of input selects Z_FINISH, which makes this the last round. An empty file still gets that
  // round and so becomes a valid gzip stream.
  while (!err && flush != Z_FINISH) {
    ssize_t n = ::read(in, inbuf.data(), inbuf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = Errno("read", src);
      break;
    }
    flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = inbuf.data();
    zs.avail_in = static_cast<uInt>(n);
    // A full output buffer may mean that more is pending, so deflate runs again. Space left over
    // means the input is used up and `inbuf` may be refilled.
    do {
      zs.next_out = outbuf.data();
      zs.avail_out = static_cast<uInt>(outbuf.size());
      deflate(&zs, flush);
      size_t have = outbuf.size() - zs.avail_out;
      const unsigned char* p = outbuf.data();
      // write may take only part of the data, so the rest is offered again.
      while (have > 0) {
        ssize_t w = ::write(out, p, have);
        if (w < 0) {
          if (errno == EINTR) continue;
          err = Errno("write", dst);
          break;
        }
        p += w;
        have -= static_cast<size_t>(w);
      }
    } while (!err && zs.avail_out == 0);
  }
  deflateEnd(&zs);
  return err;
}

}  // namespace

base::Error GzipFile(const std::string& src, const std::string& dst) {
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Errno("open", src);
  struct stat st {};
  const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) : 0600;
  const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (out < 0) {
    // The message is built before close, which could overwrite errno.
    base::Error err = Errno("create", dst);
    ::close(in);
    return err;
  }
  base::Error err = Compress(in, out, src, dst);
  // Synced before the source is removed, so a crash does not cost both copies.
  if (!err && ::fsync(out) != 0) err = Errno("sync", dst);
  ::close(in);
  if (::close(out) != 0 && !err) err = Errno("close", dst);
  if (err) {
    ::unlink(dst.c_str());
    return err;
  }
  // If this fails, the complete `dst` stays beside `src`.
  if (::unlink(src.c_str()) != 0) return Errno("remove", src);
  return {};
}

}  // namespace peldor::plogger
