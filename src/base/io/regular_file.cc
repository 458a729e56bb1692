/*
 * Opens a path once and makes each decision on that descriptor: fstat supplies type, mode, owner
 * and size, the checks run from cheapest refusal to reading, and a bounded loop then collects the
 * bytes. PrivateFileError holds the ownership rule apart from any file, so it can be applied to a
 * mode and owner found elsewhere.
 */
#include "base/io/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace peldor::base::io {
namespace {

Error fileError(const std::string& path, const std::string& why) {
  return Error::New(path + ": " + why);
}

struct fdCloser {
  int fd;
  ~fdCloser() { close(fd); }
};

}  // namespace

Error PrivateFileError(const RegularFileInfo& info, unsigned user) {
  // The mode is judged before the owner, so a file failing both reports its mode. For 0640 the
  // group's read bit 0040 is enough to refuse.
  if ((info.mode & (S_IRWXG | S_IRWXO)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", info.mode & 07777);
    return Error::New(std::string("may be used by its group or others (mode ") + mode +
                      "); allow its owner alone (chmod 600)");
  }
  if (info.owner != user) {
    return Error::New("owned by user " + std::to_string(info.owner) +
                      ", not by the user running the service (" + std::to_string(user) + ")");
  }
  return {};
}

Result<std::string> ReadRegularFile(const std::string& path, const RegularFileRules& rules,
                                    RegularFileInfo* info) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {"", fileError(path, std::strerror(errno))};
  // Each return below closes the descriptor through this object.
  fdCloser closer{fd};
  struct stat st {};
  // Asking the descriptor, not the path, ties the checks to the file that is read even if the path
  // is renamed meanwhile.
  if (fstat(fd, &st) != 0) return {"", fileError(path, std::strerror(errno))};
  if (!S_ISREG(st.st_mode)) return {"", fileError(path, "not a regular file")};
  const RegularFileInfo found{static_cast<unsigned>(st.st_mode & 07777),
                              static_cast<unsigned>(st.st_uid)};
  // Filled before the privacy and size checks, so a caller has it even when those refuse.
  if (info != nullptr) *info = found;
  if (rules.ownerOnly) {
    if (Error err = PrivateFileError(found, geteuid())) return {"", fileError(path, err.Text())};
  }
  const std::string tooLarge = "larger than " + std::to_string(rules.maxBytes) + " bytes";
  if (static_cast<std::size_t>(st.st_size) > rules.maxBytes) {
    return {"", fileError(path, tooLarge)};
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  // One byte more than the limit tells a file that grew past it since fstat.
  for (;;) {
    // A read into no space returns 0 and would pass for the end of the file, so a full buffer
    // grows first. With a limit of 2 and the text "{}", it grows from 2 to 3 bytes and the next
    // read finds the end.
    if (got == text.size()) text.resize(std::min(rules.maxBytes + 1, text.size() * 2 + 4096));
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {"", fileError(path, std::strerror(errno))};
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got > rules.maxBytes) return {"", fileError(path, tooLarge)};
  }
  // Cuts off the unused tail; the file may also have shrunk since fstat.
  text.resize(got);
  return {std::move(text), {}};
}

}  // namespace peldor::base::io
