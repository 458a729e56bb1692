// The shared part of a logger: its outputs (each a line sink with a level of its own and a
// colour setting), the sampler, the clock and the constant fields. One record goes to every
// output whose level admits it, formatted once per colour setting, outside any lock.
//
// A Core is immutable after construction and shared by every copy of a logger; safe from any
// number of threads. The clock must outlive the core.
#pragma once

#include <memory>
#include <source_location>
#include <span>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/stack.h"
#include "plogger/field.h"
#include "plogger/level.h"
#include "plogger/sampler.h"
#include "plogger/write_syncer.h"

namespace peldor::plogger {

struct Output {
  std::shared_ptr<WriteSyncer> sink;
  std::shared_ptr<const AtomicLevel> level;
  bool colour = false;  // only for the terminal streams, never for files
};

class Core {
 public:
  Core(std::vector<Output> outputs, base::Clock& clock);
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  bool Enabled(Level level) const {
    for (const Output& o : outputs_) {
      if (o.level->Enabled(level)) return true;
    }
    return false;
  }

  // Samples, formats and writes one record. At error level and above the record carries `stack`,
  // or the stack of the calling thread when `stack` is null. A failed write is reported on
  // standard error and otherwise ignored.
  void Write(Level level, std::source_location caller, std::string_view message,
             std::span<const Field* const> fields, const base::StackTrace* stack) const;

  // Syncs every output; the first failure is returned.
  base::Error Sync() const;

 private:
  std::vector<Output> outputs_;
  base::Clock& clock_;
  std::vector<Field> constant_fields_;
  std::unique_ptr<Sampler> sampler_;
};

// The text of a stack trace for a log record, without the frames of the logger and of the
// capture itself, so that it starts where the record or the panic was raised.
std::string StackText(const base::StackTrace& stack);

}  // namespace peldor::plogger
