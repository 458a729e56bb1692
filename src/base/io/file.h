// Files as byte sources and destinations, so a transfer can copy between a file and a network
// body with the same Reader and Writer as any other stream. Failures read as the system calls
// that failed: the call, the file name and the lower-case system message ("open /x: no such
// file or directory").
//
// A File belongs to one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/io/io.h"

namespace peldor::base::io {

class File final : public Reader, public Writer {
 public:
  // Opens `name` with the open(2) `flags`; a file it creates gets the permission bits `perm`
  // less the process's file-creation mask.
  static Result<std::unique_ptr<File>> Open(std::string_view name, int flags, mode_t perm = 0);
  // The same as Open(name, O_RDONLY).
  static Result<std::unique_ptr<File>> OpenRead(std::string_view name);
  // Creates or truncates `name` for reading and writing, with the bits 0666 before the mask.
  static Result<std::unique_ptr<File>> Create(std::string_view name);

  // Closes the file when Close was not called.
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  Result<std::size_t> Read(std::span<char> buf) override;
  Error Write(std::string_view data) override;
  // The file's size now.
  Result<std::int64_t> Size() const;
  // Closes the file; a second call fails.
  Error Close();

 private:
  File(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

  int fd_;
  std::string name_;
};

// The size of the file `name` ("stat <name>: ..." when it cannot be read).
Result<std::int64_t> FileSize(std::string_view name);

}  // namespace peldor::base::io
