// A log file that rotates by size. When a write would take the file past the size limit, the
// file is renamed to a backup named after it with the rotation time in UTC inserted before the
// extension ("main.log" becomes "main-2024-05-01T12-34-56.789.log"), a new file takes its place,
// and a background thread of the writer compresses the backup to "<backup>.gz" and removes the
// oldest backups beyond the number kept. There is no limit by age.
//
// The file is opened at the first write: an existing file is continued while it has room for the
// line, else rotated first. A single line longer than the limit is written whole into a fresh
// file rather than lost. Lines are written with write(2), unbuffered, so a line is in the file
// when Write returns even if the process ends at once.
//
// Safe from several threads; the lock is held for the write (and rotation) of one line. The
// clock, which names the backups, must outlive the writer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "plogger/write_syncer.h"

namespace peldor::plogger {

struct RotatingWriterConfig {
  std::string filename;
  int max_size_mb = 0;  // megabytes of 1,048,576 bytes; 0 (or less) means 10
  int max_backups = 0;  // compressed backups kept; 0 (or less) means 10
  base::Clock* clock = &base::SystemClock();
};

class RotatingWriter final : public WriteSyncer {
 public:
  explicit RotatingWriter(RotatingWriterConfig config);
  // Closes the file after the background thread has finished the work asked of it.
  ~RotatingWriter() override;
  RotatingWriter(const RotatingWriter&) = delete;
  RotatingWriter& operator=(const RotatingWriter&) = delete;

  base::Error Write(std::string_view line) override;
  // Syncs the live file and waits until every backup made so far is compressed and the oldest
  // beyond the number kept are removed.
  base::Error Sync() override;

  int64_t MaxSizeBytes() const { return max_bytes_; }
  int MaxBackups() const { return max_backups_; }

  // The backup name of `filename` for a rotation at `time` (without ".gz").
  static std::string BackupName(const std::string& filename, base::Time time);

 private:
  base::Error OpenExistingOrNew(size_t line_size);
  base::Error OpenNew();
  base::Error Rotate();
  void RequestMill();
  void MillLoop(std::stop_token stop);
  void Mill();

  const std::string filename_;
  const int64_t max_bytes_;
  const int max_backups_;
  base::Clock& clock_;

  std::mutex mu_;  // guards fd_ and size_
  int fd_ = -1;
  int64_t size_ = 0;

  std::mutex mill_mu_;  // guards the two flags below
  std::condition_variable_any mill_cv_;
  bool mill_requested_ = false;
  bool mill_busy_ = false;
  std::jthread mill_thread_;  // last member: started after, and stopped before, the rest
};

}  // namespace peldor::plogger
