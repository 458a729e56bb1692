// One file of a datastore read over HTTP as a seekable stream, without downloading it first:
// each Read continues the open response body, and a Seek makes the next Read start a new ranged
// GET at the new position. Every request goes to the address and with the ticket that the
// datastore's ServiceTicket gives, under the context the file was opened with.
//
// A DatastoreFile is used by one reader at a time; nothing in it is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/http/header.h"
#include "base/io/io.h"
#include "base/sync/done.h"
#include "torvane/object/datastore.h"

namespace peldor::torvane::object {

class DatastoreFile;

// What Stat learned of a file: its name's last element, its size and the HEAD reply's headers.
struct DatastoreFileStat {
  std::string name;
  std::int64_t size = -1;
  base::http::Header header;

  const std::string& Name() const { return name; }
  std::int64_t Size() const { return size; }
  // No type or permission bits are known.
  std::uint32_t Mode() const { return 0; }
  // The server gives no modification time: the time of the call stands in.
  base::Time ModTime() const { return base::SystemClock().Now(); }
  bool IsDir() const { return false; }
  const base::http::Header& Sys() const { return header; }
};

// The reader Follow gives: it keeps returning what is appended to the file, polling its size
// with one HEAD per interval on the caller's thread while nothing new arrives. A deleted file
// ends it with Eof(); a file that shrank is read again from its start. The file must outlive
// the follower.
class FollowDatastoreFile final : public base::io::Reader {
 public:
  FollowDatastoreFile(DatastoreFile& file, base::Duration interval) : r_(file), i_(interval) {}
  base::Result<std::size_t> Read(std::span<char> buf) override;
  // Wakes a waiting Read, which then ends at the next end of the data; the file stays open.
  // Closing again does nothing.
  base::Error Close() {
    c_.Close();
    return {};
  }

 private:
  DatastoreFile& r_;
  base::DoneSignal c_;
  base::Duration i_;
};

class DatastoreFile final : public base::io::Reader {
 public:
  DatastoreFile(Datastore d, base::Context ctx, std::string name)
      : d_(std::move(d)), ctx_(std::move(ctx)), name_(std::move(name)) {}

  // Eof() at the end of the file; a missing file fails with ErrFileNotExist.
  base::Result<std::size_t> Read(std::span<char> buf) override;
  // Ends the open request, if any; the file can be read again afterwards.
  base::Error Close();
  // `whence` 0 from the start, 1 from the current position, 2 from the end (learned by Stat
  // when not yet known). Makes no request to the file itself.
  base::Result<std::int64_t> Seek(std::int64_t offset, int whence);
  // A HEAD request; a missing file fails with ErrFileNotExist.
  base::Result<DatastoreFileStat> Stat();
  // Positions the file before its last `lines` lines (at its start when it has no more).
  base::Error Tail(int lines);
  // Positions the file before its last lines as far as `include` (the count of lines accepted
  // so far, the line with its newline) accepts them. The file is scanned backwards in chunks;
  // a line longer than a chunk is offered once, by its part in the chunk where it begins.
  base::Error TailFunc(int lines, const std::function<bool(int, std::string_view)>& include);
  std::unique_ptr<FollowDatastoreFile> Follow(base::Duration interval) {
    return std::make_unique<FollowDatastoreFile>(*this, interval);
  }

 private:
  friend class FollowDatastoreFile;

  base::Error Get();
  // Fills `chunk` from the position `from`; the end of the data ends it early.
  base::Error ReadChunk(std::int64_t from, std::string& chunk);

  Datastore d_;
  base::Context ctx_;
  std::string name_;
  // Bytes already fetched that lie before the read position, handed out first.
  std::optional<std::string> buf_;
  std::size_t buf_pos_ = 0;
  std::unique_ptr<base::io::Reader> body_;
  std::int64_t length_ = -1;
  // Where the open body continues, and where the caller asked to be.
  struct {
    std::int64_t read = 0;
    std::int64_t seek = 0;
  } offset_;
};

}  // namespace peldor::torvane::object
