/*
 * Holds the process-wide main, telemetry and formatted loggers in one state object and builds
 * them, on demand with defaults or from the start-up options. Each function that touches this
 * state takes its mutex first and hands out copies, which share level and outputs with the stored
 * logger. The formatted logger wraps the main one, so code that replaces the main logger must
 * replace both.
 */
#include "plogger/loggers.h"

#include <fmt/format.h>

#include <mutex>
#include <optional>

#include "base/errors/panic.h"
#include "plogger/rotating_writer.h"

namespace peldor::plogger {
namespace {

constexpr int kDefaultFileCount = 10;  // megabytes, or backups, when the option says 0

struct State {
  std::mutex mu;
  std::optional<Plogger> main;
  std::optional<Plogger> tele;
  std::optional<FormattedLogger> formatted;
  Environment env;
};

// Never destroyed: records may be written while the process's other statics are torn down.
State& GlobalState() {
  static State* const state = new State();
  return *state;
}

const base::Error& LoggerNotFound() {
  static const base::Error* const err = new base::Error(base::Error::New("Logger not found"));
  return *err;
}

// Standard output only, coloured levels, at debug.
Plogger DefaultLogger(const Environment& env) {
  // The logger and its output get the same level object, so SetLevel on the logger moves the
  // output's threshold.
  auto level = std::make_shared<AtomicLevel>(Level::Debug);
  return NewLogger(level, {Output{env.stdout_sink, level, /*colour=*/true}}, *env.clock);
}

// The caller must hold the state's mutex: testing and filling the slot are two steps, and two
// threads could otherwise each build a logger.
Plogger SetOrCreate(std::optional<Plogger>& slot, const Environment& env) {
  if (!slot) slot = DefaultLogger(env);
  return *slot;
}

}  // namespace

Plogger GetLogger() {
  State& s = GlobalState();
  std::lock_guard lock(s.mu);
  return SetOrCreate(s.main, s.env);
}

Plogger GetTeleLogger() {
  State& s = GlobalState();
  std::lock_guard lock(s.mu);
  return SetOrCreate(s.tele, s.env);
}

FormattedLogger GetFormattedLogger() {
  State& s = GlobalState();
  std::lock_guard lock(s.mu);
  // Fills the main slot too if it is empty. GetLogger cannot be used here, because it would lock
  // the mutex this thread already holds.
  if (!s.formatted) s.formatted.emplace(SetOrCreate(s.main, s.env));
  return *s.formatted;
}

std::pair<Plogger, Plogger> MainConfigureGetLogger(const std::string& outFile,
                                                   const std::string& teleFile,
                                                   const std::string& errFile,
                                                   const std::string& optionalLevel, int maxSize,
                                                   int maxBackup, int teleMaxSize,
                                                   int teleMaxBackup) {
  // The name is checked before a writer is built or a slot changed, so a bad one leaves the
  // existing loggers as they were.
  const std::optional<Level> level = IsValidLevel(optionalLevel.empty() ? "info" : optionalLevel);
  if (!level) {
    throw base::Panic(base::Error::New(
        fmt::format("Supplied optional log-level is not valid: {}", optionalLevel)));
  }
  if (maxSize == 0) maxSize = kDefaultFileCount;
  if (maxBackup == 0) maxBackup = kDefaultFileCount;
  if (teleMaxSize == 0) teleMaxSize = kDefaultFileCount;
  if (teleMaxBackup == 0) teleMaxBackup = kDefaultFileCount;

  if (outFile.empty() && errFile.empty() && teleFile.empty()) {
    // GetLogger locks the mutex itself, so this branch has to come before the lock below. A main
    // logger that already exists is kept and only gets the new level.
    Plogger main = GetLogger();
    main.SetLevel(*level);
    return {main, main};
  }

  State& s = GlobalState();
  std::lock_guard lock(s.mu);
  base::Clock& clock = *s.env.clock;
  auto file = [&](const std::string& name, int size, int backups) {
    return std::make_shared<RotatingWriter>(RotatingWriterConfig{name, size, backups, &clock});
  };

  auto main_level = std::make_shared<AtomicLevel>(*level);
  Output main_out{s.env.stdout_sink, main_level, /*colour=*/true};
  if (!outFile.empty()) main_out = Output{file(outFile, maxSize, maxBackup), main_level, false};
  // The error output has a level object of its own, out of SetLevel's reach. With the main level
  // at Error (2), a Warn record (1) is refused there but still passes here.
  Output err_out{s.env.stderr_sink, std::make_shared<AtomicLevel>(Level::Warn), /*colour=*/true};
  if (!errFile.empty()) {
    // One writer per file: two writers rotating the same file would lose lines.
    err_out.sink = errFile == outFile ? main_out.sink : file(errFile, maxSize, maxBackup);
    err_out.colour = false;
  }
  Plogger main = NewLogger(main_level, {main_out, err_out}, clock);
  // Both slots change together, since a formatted logger built earlier would still wrap the
  // previous main logger.
  s.main = main;
  s.formatted.emplace(main);

  if (teleFile.empty()) return {main, main};
  auto tele_level = std::make_shared<AtomicLevel>(Level::Info);
  Plogger tele = NewLogger(
      tele_level, {Output{file(teleFile, teleMaxSize, teleMaxBackup), tele_level, false}}, clock);
  s.tele = tele;
  return {main, tele};
}

base::Error SetLoggerLevel(Level level) {
  State& s = GlobalState();
  std::lock_guard lock(s.mu);
  if (!s.main) return LoggerNotFound();
  s.main->SetLevel(level);
  return {};
}

base::Result<Level> GetLoggerLevel() {
  State& s = GlobalState();
  std::lock_guard lock(s.mu);
  if (!s.main) return {Level::Info, LoggerNotFound()};
  return {s.main->GetLevel(), {}};
}

void ResetForTesting(Environment env) {
  State& s = GlobalState();
  std::lock_guard lock(s.mu);
  s.main.reset();
  s.tele.reset();
  s.formatted.reset();
  s.env = std::move(env);
}

}  // namespace peldor::plogger
