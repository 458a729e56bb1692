/*
 * Appends log lines to one file and renames that file to a stamped backup when the next line would
 * not fit. Write does the opening, size check and rotation on the caller's thread under mu_, while
 * compression and removal run on mill_thread_, woken through mill_requested_. Mill rebuilds its
 * list of backups from the directory on each pass, so those of earlier runs are handled too. Write
 * reaches RequestMill with mu_ held, so code holding mill_mu_ must not take mu_.
 */
#include "plogger/rotating_writer.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "plogger/gzip_file.h"

namespace peldor::plogger {
namespace {

namespace fs = std::filesystem;

constexpr int kDefaultMaxSizeMb = 10;
constexpr int kDefaultMaxBackups = 10;
constexpr int64_t kMegabyte = 1048576;
constexpr mode_t kNewFileMode = 0600;

// Reads errno, so call it straight after the failing system call, before anything else can
// overwrite it.
base::Error Errno(std::string_view what, const std::string& path) {
  return base::Error::New(fmt::format("{} {}: {}", what, path, std::strerror(errno)));
}

// The name parts that backups share: "<dir>/", "main" and ".log" for "<dir>/main.log".
struct NameParts {
  std::string dir;
  std::string prefix;
  std::string ext;
};

// Only the last dot splits, so "a.b.txt" gives "a.b" and ".txt". A name without a dot, or with its
// only dot in front such as ".log", becomes all prefix with an empty ext.
NameParts SplitName(const std::string& filename) {
  const fs::path path(filename);
  NameParts parts;
  parts.dir = path.parent_path().string();
  const std::string base = path.filename().string();
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    parts.prefix = base;
  } else {
    parts.prefix = base.substr(0, dot);
    parts.ext = base.substr(dot);
  }
  return parts;
}

// Fields are zero-padded to a fixed width, so comparing stamps as text orders them by time; Mill
// relies on this to find the newest.
void AppendStamp(std::string& out, base::Time time) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  const year_month_day ymd(day);
  const hh_mm_ss hms(ms - day);
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}-{:02}-{:02}.{:03}",
                 static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                 static_cast<unsigned>(ymd.day()), hms.hours().count(), hms.minutes().count(),
                 hms.seconds().count(), hms.subseconds().count());
}

// Checks the shape only, 23 characters with digits where kShape has 'd'; ranges are not checked,
// so month 99 would pass. This keeps Mill from touching neighbours such as "main-old.log".
bool LooksLikeStamp(std::string_view s) {
  static constexpr std::string_view kShape = "dddd-dd-ddTdd-dd-dd.ddd";
  if (s.size() != kShape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool digit = s[i] >= '0' && s[i] <= '9';
    if (kShape[i] == 'd' ? !digit : s[i] != kShape[i]) return false;
  }
  return true;
}

// Mill has no caller to return an error to, so its failures go straight to standard error; a
// failed write there is ignored.
void ReportMillFailure(const base::Error& err) {
  const std::string text = "log rotation: " + err.Text() + "\n";
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

// No log file is touched here. The size is widened to int64_t before the multiplication, since
// 2048 MB in bytes would already overflow a 32-bit int.
RotatingWriter::RotatingWriter(RotatingWriterConfig config)
    : filename_(std::move(config.filename)),
      max_bytes_(int64_t{config.max_size_mb > 0 ? config.max_size_mb : kDefaultMaxSizeMb} *
                 kMegabyte),
      max_backups_(config.max_backups > 0 ? config.max_backups : kDefaultMaxBackups),
      clock_(*config.clock),
      mill_thread_([this](std::stop_token stop) { MillLoop(stop); }) {}

RotatingWriter::~RotatingWriter() {
  mill_thread_.request_stop();
  mill_thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

std::string RotatingWriter::BackupName(const std::string& filename, base::Time time) {
  const NameParts parts = SplitName(filename);
  std::string name = parts.dir.empty() ? "" : parts.dir + "/";
  name += parts.prefix;
  name += '-';
  AppendStamp(name, time);
  name += parts.ext;
  return name;
}

// With size_ at 1,048,000 and a limit of 1,048,576, a 1000-byte line would make 1,049,000 and
// rotates first; a sum equal to the limit still fits. An empty file is not rotated, so an
// oversized line leaves no empty backup. After a failed open or rotation fd_ is -1, and the next
// Write starts again from the opening.
base::Error RotatingWriter::Write(std::string_view line) {
  std::lock_guard lock(mu_);
  if (fd_ < 0) {
    if (base::Error err = OpenExistingOrNew(line.size())) return err;
  } else if (size_ > 0 && size_ + static_cast<int64_t>(line.size()) > max_bytes_) {
    if (base::Error err = Rotate()) return err;
  }
  while (!line.empty()) {
    const ssize_t n = ::write(fd_, line.data(), line.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno("write", filename_);
    }
    // Counted per chunk, so size_ stays right when a later chunk fails.
    size_ += n;
    line.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

base::Error RotatingWriter::Sync() {
  base::Error err;
  {
    std::lock_guard lock(mu_);
    if (fd_ >= 0 && ::fsync(fd_) != 0) err = Errno("sync", filename_);
  }
  std::unique_lock lock(mill_mu_);
  // Both flags must be clear: MillLoop drops the request before it starts, so mill_busy_ covers
  // the pass itself. A failed fsync does not skip this wait.
  mill_cv_.wait(lock, [this] { return !mill_requested_ && !mill_busy_; });
  return err;
}

base::Error RotatingWriter::OpenExistingOrNew(size_t line_size) {
  // Backups left uncompressed by an earlier run are compressed now.
  RequestMill();
  struct stat st {};
  if (::stat(filename_.c_str(), &st) != 0) {
    if (errno == ENOENT) return OpenNew();
    return Errno("stat", filename_);
  }
  if (st.st_size > 0 && st.st_size + static_cast<int64_t>(line_size) > max_bytes_) {
    return Rotate();
  }
  fd_ = ::open(filename_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) return OpenNew();
  size_ = st.st_size;
  return {};
}

base::Error RotatingWriter::OpenNew() {
  const fs::path dir = fs::path(filename_).parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
      return base::Error::New(fmt::format("create directory {}: {}", dir.string(), ec.message()));
    }
  }
  fd_ = ::open(filename_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kNewFileMode);
  if (fd_ < 0) return Errno("open", filename_);
  size_ = 0;
  return {};
}

base::Error RotatingWriter::Rotate() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // Two rotations within one millisecond would otherwise reuse a name and lose a backup.
  base::Time when = clock_.Now();
  std::string backup = BackupName(filename_, when);
  // The ".gz" name counts as taken too, since the plain file may be gone after compression. The
  // check comes before rename because rename silently replaces an existing file.
  while (::access(backup.c_str(), F_OK) == 0 || ::access((backup + ".gz").c_str(), F_OK) == 0) {
    when += std::chrono::milliseconds(1);
    backup = BackupName(filename_, when);
  }
  struct stat st {};
  const bool had_file = ::stat(filename_.c_str(), &st) == 0;
  if (had_file && ::rename(filename_.c_str(), backup.c_str()) != 0) {
    return Errno("rename", filename_);
  }
  base::Error err = OpenNew();
  // The new file takes over the old one's permissions, so a log set to 0644 does not fall back to
  // 0600 on rotation.
  if (!err && had_file) ::fchmod(fd_, st.st_mode & 0777);
  RequestMill();
  return err;
}

void RotatingWriter::RequestMill() {
  std::lock_guard lock(mill_mu_);
  mill_requested_ = true;
  mill_cv_.notify_all();
}

void RotatingWriter::MillLoop(std::stop_token stop) {
  std::unique_lock lock(mill_mu_);
  while (true) {
    // Work asked for before the stop is still done, so no backup stays uncompressed.
    mill_cv_.wait(lock, stop, [this] { return mill_requested_; });
    if (!mill_requested_) return;
    mill_requested_ = false;
    mill_busy_ = true;
    // Mill runs unlocked, since a Write that rotates needs mill_mu_ in RequestMill and would
    // otherwise wait for the compression. A request arriving meanwhile sets the flag again and
    // gets a further pass.
    lock.unlock();
    Mill();
    lock.lock();
    mill_busy_ = false;
    mill_cv_.notify_all();
  }
}

void RotatingWriter::Mill() {
  const NameParts parts = SplitName(filename_);
  const fs::path dir = parts.dir.empty() ? fs::path(".") : fs::path(parts.dir);
  struct Backup {
    std::string plain;  // the uncompressed backup, when it exists
    std::string gz;     // the compressed backup, when it exists
  };
  std::map<std::string, Backup, std::greater<>> backups;  // by stamp, newest first

  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    bool gz = name.ends_with(".gz");
    std::string_view rest(name);
    if (gz) rest.remove_suffix(3);
    if (!rest.starts_with(parts.prefix + "-") || !rest.ends_with(parts.ext)) continue;
    rest.remove_prefix(parts.prefix.size() + 1);
    rest.remove_suffix(parts.ext.size());
    if (!LooksLikeStamp(rest)) continue;
    Backup& b = backups[std::string(rest)];
    (gz ? b.gz : b.plain) = entry.path().string();
  }
  if (ec) {
    ReportMillFailure(
        base::Error::New(fmt::format("list directory {}: {}", dir.string(), ec.message())));
    return;
  }

  int kept = 0;
  for (auto& [stamp, b] : backups) {
    // With max_backups_ at 2 and three stamps, the third and oldest is deleted, before any time
    // goes into compressing it. A stamp with both files counts once.
    if (++kept > max_backups_) {
      if (!b.plain.empty()) ::unlink(b.plain.c_str());
      if (!b.gz.empty()) ::unlink(b.gz.c_str());
      continue;
    }
    if (b.plain.empty()) continue;
    // A compressed file beside its original was cut short by an earlier run; make it again.
    if (base::Error err = GzipFile(b.plain, b.plain + ".gz")) ReportMillFailure(err);
  }
}

}  // namespace peldor::plogger
