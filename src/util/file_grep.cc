/*
 * Searches a file line by line without loading it whole. GrepFileForFirstOccurance reads chunks
 * into a buffer, tests each finished line and carries the unfinished rest over to the next read.
 * IsKeyValuePairPresent takes the line found that way and splits it at the separator.
 */
#include "util/file_grep.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <cerrno>

#include "base/strings/strings.h"
#include "util/syscall_error.h"

namespace peldor::util {
namespace {

// Closes the descriptor when the search ends, whichever way.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  // Runs after the return value is built, so close cannot disturb the errno already put into an
  // error.
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A line without its "\n" (and without a "\r" before it, as a text scanner drops).
std::string_view StripLineEnd(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

base::Error LineTooLong(const std::string& path) {
  return base::Error::New(
      fmt::format("read {}: line longer than {} bytes", path, kMaxGrepLineBytes));
}

}  // namespace

base::Result<std::string> GrepFileForFirstOccurance(const std::string& path,
                                                    std::string_view search) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {};
    return {"", SyscallError(fmt::format("open {}", path), errno)};
  }
  std::string pending;  // the unfinished line read so far
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before any data came; try again.
      if (errno == EINTR) continue;
      return {"", SyscallError(fmt::format("read {}", path), errno)};
    }
    if (n == 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string_view line = StripLineEnd(std::string_view(pending).substr(start, nl - start));
      // Checked before the search, so an overlong line is an error even if it holds the text. A
      // "\r" counts towards the length.
      if (nl - start > kMaxGrepLineBytes) {
        return {"", LineTooLong(path)};
      }
      if (line.find(search) != std::string_view::npos) return {std::string(line), {}};
    }
    // Drops the finished lines in one go; what stays is the start of the next line.
    pending.erase(0, start);
    // Limits memory when no newline comes: pending never grows past the limit plus one buffer.
    if (pending.size() > kMaxGrepLineBytes) {
      return {"", LineTooLong(path)};
    }
  }
  // The last line may lack a "\n", so the loop above has not tested it.
  std::string_view last = StripLineEnd(pending);
  if (!pending.empty() && last.find(search) != std::string_view::npos) {
    return {std::string(last), {}};
  }
  return {};
}

base::Result<bool> IsKeyValuePairPresent(const std::string& path, std::string_view key,
                                         std::string_view sep, std::string_view value) {
  auto [line, err] = GrepFileForFirstOccurance(path, key);
  if (err || line.empty()) return {false, err};
  std::size_t first = line.find(sep);
  if (sep.empty() || first == std::string::npos) return {false, {}};
  std::string_view rest = std::string_view(line).substr(first + sep.size());
  // A second separator means more than two parts: "K:V:V" leaves "V:V" here and gives false.
  if (rest.find(sep) != std::string_view::npos) return {false, {}};
  return {base::strings::TrimSpace(rest) == value, {}};
}

}  // namespace peldor::util
