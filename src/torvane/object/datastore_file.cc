/*
 * Reads a datastore file over HTTP as a seekable stream, finds its last lines and follows it as it
 * grows. Seek records the wanted position in offset_.seek; the next Read compares it with
 * offset_.read, drops the open body when they differ and has Get request the file from there. Get
 * and Stat refresh length_, which Seek uses for positions counted from the end. TailFunc searches
 * backward through these calls and leaves the stream at the first accepted line, while
 * FollowDatastoreFile turns an end of file into a wait and another attempt.
 */
#include "torvane/object/datastore_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "base/gofmt/path.h"
#include "base/http/client/body_reader.h"
#include "torvane/object/errors.h"

namespace peldor::torvane::object {
namespace {

// The most bytes one backward step of TailFunc loads; the step that reaches the file's start may
// load fewer.
constexpr std::int64_t kTailChunk = 16384;

// The whole value has to be a number that fits: "12a", an overflowing value and a missing header
// all give -1, which callers take as an unknown length.
std::int64_t ContentLength(const base::http::Header& header) {
  if (!header.Has("Content-Length")) return -1;
  const std::string text = header.Get("Content-Length");
  std::int64_t length = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (ec != std::errc() || end != text.data() + text.size()) return -1;
  return length;
}

// The total of "bytes <first>-<last>/<total>"; -1 when it does not parse ("*" as the total).
std::int64_t RangeTotal(const std::string& value) {
  long long first = 0;
  long long last = 0;
  long long total = 0;
  if (std::sscanf(value.c_str(), "bytes %lld-%lld/%lld", &first, &last, &total) != 3) return -1;
  return total;
}

struct Reply {
  base::http::StreamedResponse response;
  base::Error err;
};

// Sends a request without a body for the file, with the ticket the datastore gives.
Reply Send(const Datastore& d, const base::Context& ctx, const std::string& name,
           dal25::soap::Download param) {
  // The ticket is requested for the method about to be sent, so GET and HEAD each get their own,
  // and it must be in the parameters before the request goes out.
  const auto& soap = d.Client()->SoapClient;
  if (!soap) return {{}, base::Error::New(d.String() + ": the client has no SOAP client")};
  auto [t, t_err] = d.ServiceTicket(ctx, name, param.Method);
  if (t_err) return {{}, t_err};
  param.Ticket = std::move(t.Ticket);
  auto [response, err] = soap->DownloadRequest(ctx, t.URL, param);
  return {std::move(response), err};
}

}  // namespace

base::Error DatastoreFile::Get() {
  // An open body already stands at offset_.read, so it is simply read on. On a failure below body_
  // stays empty, and the next Read sends a new request.
  if (body_) return {};
  dal25::soap::Download param = dal25::soap::DefaultDownload;
  // The range is open-ended: at position 40 the header is "bytes=40-". A 206 reply's own length
  // would cover just that rest, so the file's size is taken from the total in Content-Range
  // instead.
  if (offset_.read != 0) param.Headers = {{"Range", "bytes=" + std::to_string(offset_.read) + "-"}};
  auto [response, err] = Send(d_, ctx_, name_, std::move(param));
  if (err) return err;
  auto body = std::make_unique<base::http::BodyReader>(response);
  switch (response.status) {
    case 200:
      length_ = ContentLength(response.header);
      break;
    case 206:
      length_ = RangeTotal(response.header.Get("Content-Range"));
      break;
    case 404:
      return ErrFileNotExist;
    case 416:
      // Nothing lies at or after the position: the reply's body is the server's own text, not
      // the file's, so the file ends here.
      body_ = std::make_unique<base::io::StringReader>("");
      return {};
    default:
      return base::Error::New(response.status_text);
  }
  if (length_ < 0) return base::Error::New("unable to determine file size");
  body_ = std::move(body);
  return {};
}

base::Result<std::size_t> DatastoreFile::Read(std::span<char> buf) {
  // The position was moved since the last read, so the open body and any lines kept in memory
  // belong to another place. Moving away and back without a read in between keeps both.
  if (offset_.read != offset_.seek) {
    std::ignore = Close();  // ending a body cannot fail
    offset_.read = offset_.seek;
  } else if (buf_) {
    // These bytes were counted in both offsets when TailFunc loaded them, so handing them out
    // moves neither. Once they are used up, reading goes on from the server at the end of what was
    // loaded.
    const std::size_t n = std::min(buf.size(), buf_->size() - buf_pos_);
    std::memcpy(buf.data(), buf_->data() + buf_pos_, n);
    buf_pos_ += n;
    if (buf_pos_ == buf_->size()) buf_.reset();
    if (n > 0) return {n, {}};
  }
  if (base::Error err = Get()) return {0, err};
  auto [n, err] = body_->Read(buf);
  offset_.read += static_cast<std::int64_t>(n);
  offset_.seek += static_cast<std::int64_t>(n);
  return {n, err};
}

base::Error DatastoreFile::Close() {
  body_.reset();
  buf_.reset();
  return {};
}

base::Result<std::int64_t> DatastoreFile::Seek(std::int64_t offset, int whence) {
  std::int64_t position = 0;
  switch (whence) {
    case 0:
      position = offset;
      break;
    case 1:
      position = offset_.seek + offset;
      break;
    case 2:
      // A length already known is used as it is; only an unknown one costs a HEAD request. After
      // the file has grown, a caller wanting the new end has to call Stat first.
      if (length_ < 0) {
        if (auto [stat, err] = Stat(); err) return {0, err};
      }
      position = length_ + offset;
      break;
    default:
      return {0, base::Error::New("Seek: invalid whence")};
  }
  if (position < 0) return {0, base::Error::New("Seek: invalid offset")};
  // Nothing is requested here, and a position past the end is accepted: the server's 416 then
  // makes the next Read report the end of the file.
  offset_.seek = position;
  return {position, {}};
}

base::Result<DatastoreFileStat> DatastoreFile::Stat() {
  dal25::soap::Download param = dal25::soap::DefaultDownload;
  param.Method = "HEAD";
  auto [response, err] = Send(d_, ctx_, name_, std::move(param));
  if (err) return {{}, err};
  const base::http::BodyReader discard(response);
  if (response.status == 404) return {{}, ErrFileNotExist};
  if (response.status != 200) return {{}, base::Error::New(response.status_text)};
  length_ = ContentLength(response.header);
  return {DatastoreFileStat{base::gofmt::path::Base(name_), length_, std::move(response.header)},
          {}};
}

base::Error DatastoreFile::Tail(int lines) {
  return TailFunc(lines, [lines](int line, std::string_view) { return line < lines; });
}

// One Read may return less than asked, so it is repeated until the chunk is full. If the file ends
// early the chunk is cut to what arrived, leaving none of the filler bytes in it.
base::Error DatastoreFile::ReadChunk(std::int64_t from, std::string& chunk) {
  if (auto [pos, err] = Seek(from, 0); err) return err;
  std::size_t filled = 0;
  while (filled < chunk.size()) {
    auto [n, err] = Read(std::span<char>(chunk).subspan(filled));
    filled += n;
    if (err.Is(base::io::Eof())) break;
    if (err) return err;
  }
  chunk.resize(filled);
  return {};
}

base::Error DatastoreFile::TailFunc(int lines,
                                    const std::function<bool(int, std::string_view)>& include) {
  auto [size, seek_err] = Seek(0, 2);
  if (seek_err) return seek_err;
  // No lines wanted leaves the stream at the end, so a follower sees just what is added later.
  if (lines == 0) return {};

  // The chunk in memory covers [start, start + chunk.size()); the lines accepted so far cover
  // [end, size). The first chunk, at the file's end, is kept to hand out the accepted lines.
  std::string chunk;
  std::int64_t start = size;
  std::int64_t end = size;
  bool only_first_chunk = true;
  int accepted = 0;
  // Replaces the chunk by the one before it. For a size of 20000 the first call loads [3616,
  // 20000) and the second [0, 3616). The first is recognised by start still being equal to size;
  // after any later call the file's end is no longer in memory.
  auto load_previous = [&]() -> base::Error {
    const std::int64_t from = std::max<std::int64_t>(0, start - kTailChunk);
    chunk.assign(static_cast<std::size_t>(start - from), '\0');
    if (start != size) only_first_chunk = false;
    start = from;
    return ReadChunk(from, chunk);
  };

  while (end > 0) {
    // The line ending at `end` begins after the nearest newline before its last byte.
    std::int64_t line_start = 0;
    // The last byte is left out because it may be the line's own newline. In "ab\ncd\n" the first
    // search covers "ab\ncd" and yields "cd\n", not an empty line after the final newline.
    std::int64_t search = end - 1;  // exclusive upper bound of the search
    for (;;) {
      // The chunk is searched only if it holds bytes before `search`, which is not so before the
      // first load. At the start of the file an empty range is fine too: the line then begins at
      // 0.
      if (search > start || start == 0) {
        const std::int64_t from = std::max(search, start);
        const std::string_view in(chunk.data(), static_cast<std::size_t>(from - start));
        const std::size_t nl = in.rfind('\n');
        if (nl != std::string_view::npos) {
          line_start = start + static_cast<std::int64_t>(nl) + 1;
          break;
        }
        if (start == 0) break;
      }
      // Everything from `start` on has been searched without a newline, so after the load only the
      // bytes before it are looked at.
      search = std::min(search, start);
      if (base::Error err = load_previous()) return err;
    }
    const std::int64_t text_end = std::min(end, start + static_cast<std::int64_t>(chunk.size()));
    const std::string_view line(chunk.data() + (line_start - start),
                                static_cast<std::size_t>(text_end - line_start));
    if (!include(accepted, line)) break;
    ++accepted;
    end = line_start;
  }

  // Every line was accepted, or the file is empty, so reading starts at the beginning.
  if (end == 0) return Seek(0, 0).err;
  // With start 3616 and end 19000, the first 15384 of 16384 bytes are dropped and the last 1000
  // are kept for Read, which saves another request.
  if (only_first_chunk && start <= end) {
    // The file already stands at its end: the accepted lines come from memory.
    chunk.erase(0, static_cast<std::size_t>(end - start));
    buf_ = std::move(chunk);
    buf_pos_ = 0;
    return {};
  }
  // The accepted lines reach back beyond the first chunk, which has been replaced, so they are
  // requested again from their first byte.
  return Seek(end, 0).err;
}

std::unique_ptr<DatastoreFile> Datastore::Open(const base::Context& ctx,
                                               std::string_view name) const {
  return std::make_unique<DatastoreFile>(*this, ctx, std::string(name));
}

base::Result<std::size_t> FollowDatastoreFile::Read(std::span<char> buf) {
  // The position before reading is kept to notice a file that has become shorter in the meantime.
  std::int64_t known = r_.offset_.seek;
  for (;;) {
    auto [n, err] = r_.Read(buf);
    if (err.Is(base::io::Eof())) {
      // The finished body is dropped so that the next attempt sends a new request from the current
      // position. If nothing was added, that request gives 416 and counts as an end of file again.
      std::ignore = r_.Close();  // ending a body cannot fail
      if (c_.IsClosed()) return {n, err};
      err = {};
    }
    if (n > 0) return {n, err};
    // While the follower is open, a failed read without data is not reported but tried again after
    // the wait.
    if (err && c_.IsClosed()) return {0, err};

    // The wait lasts at most i_, and closing does not end the loop at once: one more check and
    // read follow, so bytes added shortly before the close are still delivered.
    auto [wait_ctx, cancel] = base::WithTimeout(r_.ctx_, i_);
    c_.Wait(wait_ctx);
    cancel();

    auto [stat, stat_err] = r_.Stat();
    if (stat_err.Is(ErrFileNotExist)) {
      std::ignore = r_.Close();  // ending a body cannot fail
      return {0, base::io::Eof()};
    }
    if (stat_err) return {0, stat_err};
    // The file was cut or replaced: with position 100 and a new length of 40, reading starts over
    // at 0. The known position is reset as well, or the next round would rewind again.
    if (r_.length_ < known) {
      std::ignore = r_.Seek(0, 0);  // a position of 0 is always valid
      known = 0;
    }
  }
}

}  // namespace peldor::torvane::object
