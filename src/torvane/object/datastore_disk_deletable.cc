// Making a disk deletable: its descriptor file, a text of lines, loses every line beginning with
// "ddb.deletable". The descriptor is read whole (up to the manager's bound) and written back
// only when such a line was there, so a descriptor is never cut short.
#include <string>
#include <string_view>

#include "torvane/object/datastore_file_manager.h"

namespace peldor::torvane::object {
namespace {

// The reader's bytes up to its end, or up to `limit` + 1 bytes when it holds more.
base::Result<std::string> ReadUpTo(base::io::Reader& r, std::int64_t limit) {
  std::string data;
  char chunk[32 * 1024];
  while (static_cast<std::int64_t>(data.size()) <= limit) {
    auto [n, err] = r.Read(chunk);
    data.append(chunk, n);
    if (err.Is(base::io::Eof())) break;
    if (err) return {{}, err};
  }
  return {std::move(data), {}};
}

struct Edited {
  std::string text;
  bool changed = false;
};

// The lines of `descriptor` without those beginning with "ddb.deletable", each ended by a single
// newline (a carriage return before a newline dropped).
Edited WithoutDeletable(std::string_view descriptor) {
  Edited out;
  out.text.reserve(descriptor.size());
  while (!descriptor.empty()) {
    const std::size_t end = descriptor.find('\n');
    std::string_view line = descriptor.substr(0, end);
    descriptor.remove_prefix(end == std::string_view::npos ? descriptor.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("ddb.deletable")) {
      out.changed = true;
      continue;
    }
    out.text += line;
    out.text += '\n';
  }
  return out;
}

}  // namespace

base::Error DatastoreFileManager::markDiskAsDeletable(const base::Context& ctx,
                                                      const DatastorePath& disk) const {
  // The transfers go through the manager's datastore: a disk elsewhere would have another
  // file of the same path edited in its place.
  if (disk.Datastore != Datastore.Name()) {
    return base::Error::New(disk.String() + " is not on the datastore " + Datastore.Name() +
                            ", so its descriptor is left unchanged");
  }
  std::string descriptor;
  {
    auto [body, err] = Datastore.Download(ctx, disk.Path, nullptr);
    if (err) return err;
    auto [data, read_err] = ReadUpTo(*body.Body, MaxDescriptorBytes);
    if (read_err) return read_err;
    descriptor = std::move(data);
  }
  if (static_cast<std::int64_t>(descriptor.size()) > MaxDescriptorBytes) {
    return base::Error::New("the descriptor of " + disk.String() + " is larger than " +
                            std::to_string(MaxDescriptorBytes) + " bytes, so it is left unchanged");
  }
  const Edited edited = WithoutDeletable(descriptor);
  if (!edited.changed) return {};
  base::io::StringReader r(edited.text);
  dal25::soap::Upload param = dal25::soap::DefaultUpload;
  param.ContentLength = static_cast<std::int64_t>(edited.text.size());
  return Datastore.Upload(ctx, r, disk.Path, &param);
}

}  // namespace peldor::torvane::object
