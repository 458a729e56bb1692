#include "base/io/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace peldor::base::io {
namespace {

// "<op> <name>: <system message in lower case>", as Go words a failed file operation.
Error PathError(std::string_view op, std::string_view name, int errnum) {
  char buf[256];
  // The GNU strerror_r returns the message, which may or may not be in `buf`.
  std::string text = strerror_r(errnum, buf, sizeof buf);
  if (!text.empty()) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  std::string out(op);
  out += ' ';
  out += name;
  out += ": ";
  out += text;
  return Error::New(std::move(out));
}

}  // namespace

Result<std::unique_ptr<File>> File::Open(std::string_view name, int flags, mode_t perm) {
  std::string path(name);
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, perm);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {nullptr, PathError("open", name, errno)};
  return {std::unique_ptr<File>(new File(fd, std::move(path))), {}};
}

Result<std::unique_ptr<File>> File::OpenRead(std::string_view name) { return Open(name, O_RDONLY); }

Result<std::unique_ptr<File>> File::Create(std::string_view name) {
  return Open(name, O_RDWR | O_CREAT | O_TRUNC, 0666);
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> File::Read(std::span<char> buf) {
  if (fd_ < 0) return {0, PathError("read", name_, EBADF)};
  if (buf.empty()) return {0, {}};
  for (;;) {
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n > 0) return {static_cast<std::size_t>(n), {}};
    if (n == 0) return {0, Eof()};
    if (errno != EINTR) return {0, PathError("read", name_, errno)};
  }
}

Error File::Write(std::string_view data) {
  if (fd_ < 0) return PathError("write", name_, EBADF);
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("write", name_, errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<std::int64_t> File::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return {0, PathError("stat", name_, errno)};
  return {static_cast<std::int64_t>(st.st_size), {}};
}

Error File::Close() {
  if (fd_ < 0) return PathError("close", name_, EBADF);
  int fd = fd_;
  fd_ = -1;
  // The descriptor is gone after close(2) even when it reports EINTR: never retried.
  if (::close(fd) != 0 && errno != EINTR) return PathError("close", name_, errno);
  return {};
}

Result<std::int64_t> FileSize(std::string_view name) {
  struct stat st {};
  if (::stat(std::string(name).c_str(), &st) != 0) return {0, PathError("stat", name, errno)};
  return {static_cast<std::int64_t>(st.st_size), {}};
}

}  // namespace peldor::base::io
