/*
 * Runs the process-wide loggers end to end: tests configure them, write records and check the text
 * that reached files, memory sinks or a captured descriptor. Because the loggers are global, the
 * LoggersTest fixture resets them around each test and puts in memory sinks and a fake clock,
 * which makes time stamps predictable. Log files are read only after Sync has succeeded. Fatal
 * ends the process, so it is exercised in child processes.
 */
#include "plogger/loggers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/errors/panic.h"

namespace peldor::plogger {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string rather than a failure.
std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The caller position as log lines show it: 42 gives "plogger/loggers_test.cc:42", so moving or
// renaming the file means changing this text. Tests take __LINE__ on the same source line as the
// log call, and formatting is switched off there because a split would make the two numbers
// differ.
std::string Caller(int line) { return "plogger/loggers_test.cc:" + std::to_string(line); }

class LoggersTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time in separate processes
    // out of each other's files.
    dir_ =
        fs::temp_directory_path() / ("plogger-loggers-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left behind, as old records would
    // mix with the new ones.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ResetForTesting({out_, err_, &clock_});
  }
  void TearDown() override {
    // Besides dropping the loggers, this puts the system clock back into the global state, which
    // would otherwise keep a pointer to clock_ after the fixture is gone.
    ResetForTesting();
    fs::remove_all(dir_);
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

  base::FakeClock clock_;  // 2024-05-01T12:34:56Z
  std::shared_ptr<MemoryWriteSyncer> out_ = std::make_shared<MemoryWriteSyncer>();
  std::shared_ptr<MemoryWriteSyncer> err_ = std::make_shared<MemoryWriteSyncer>();
  fs::path dir_;
};

TEST_F(LoggersTest, MainAndErrorFilesTakeTheirLevels) {
  // The thresholds are 0 for main.log and 1 for err.log: Error (2) and Warn (1) reach both, Info
  // (0) only the first, Debug (-1) neither. The zero sizes and counts each become 10.
  auto [main, tele] =
      MainConfigureGetLogger(Path("main.log"), "", Path("err.log"), "info", 0, 0, 0, 0);
  // clang-format off
  const int line = __LINE__; main.Error("boom", Int("k", 1));
  // clang-format on
  main.Warn("careful");
  main.Info("fyi");
  main.Debug("noise");
  // An error object tests true when it holds an error, so ASSERT_FALSE here means the flush
  // succeeded.
  ASSERT_FALSE(main.Sync());

  const std::string want_error =
      "2024-05-01T12:34:56Z\tERROR\t" + Caller(line) + "\tboom\t{\"Peldor\": \"MVP\", \"k\": 1}\n";
  const std::string main_log = Read(dir_ / "main.log");
  const std::string err_log = Read(dir_ / "err.log");
  for (const std::string* log : {&main_log, &err_log}) {
    ASSERT_TRUE(log->starts_with(want_error)) << *log;
    // The stack trace follows the error line and names the test that logged.
    const size_t warn = log->find("\tWARN\t");
    // Without this stop, substr would take the whole log and the stack check would no longer be
    // confined to the error record.
    ASSERT_NE(warn, std::string::npos);
    EXPECT_TRUE(Has(log->substr(0, warn), "MainAndErrorFilesTakeTheirLevels")) << *log;
    // The warning has no stack: the next line after it is the next record or the end.
    const std::string after_warn = log->substr(log->rfind('\n', warn) + 1);
    EXPECT_TRUE(Has(after_warn, "\tcareful\t{\"Peldor\": \"MVP\"}\n")) << after_warn;
    EXPECT_FALSE(Has(*log, "\x1b[")) << "no colour in files";
    EXPECT_FALSE(Has(*log, "noise"));
  }
  EXPECT_TRUE(Has(main_log, "\tINFO\t"));
  EXPECT_TRUE(main_log.ends_with("\tfyi\t{\"Peldor\": \"MVP\"}\n"));
  EXPECT_FALSE(Has(err_log, "fyi"));
  EXPECT_EQ(out_->Text(), "");
  EXPECT_EQ(err_->Text(), "");
  // With no telemetry file, tele is a second handle to the main logger, so this reads the main
  // level.
  EXPECT_EQ(tele.GetLevel(), Level::Info);
}

TEST_F(LoggersTest, WithoutFilesEverythingGoesToStandardOutputColoured) {
  // Three empty names select the default logger, whose single output is out_. That is why err_
  // stays empty even for the warning and the error.
  auto [main, tele] = MainConfigureGetLogger("", "", "", "debug", 0, 0, 0, 0);
  main.Debug("d");
  main.Info("i");
  main.Warn("w");
  main.Error("e");
  const std::string out = out_->Text();
  EXPECT_TRUE(Has(out, "\t\x1b[35mDEBUG\x1b[0m\t"));
  EXPECT_TRUE(Has(out, "\t\x1b[34mINFO\x1b[0m\t"));
  EXPECT_TRUE(Has(out, "\t\x1b[33mWARN\x1b[0m\t"));
  EXPECT_TRUE(Has(out, "\t\x1b[31mERROR\x1b[0m\t"));
  EXPECT_EQ(err_->Text(), "");
}

TEST_F(LoggersTest, WithoutFilesTheTelemetryDumpFollowsTheMainLevel) {
  // Both handles share one level here: Info (0) is refused at Warn (1) and admitted once the level
  // is lowered to 0.
  auto [main, tele] = MainConfigureGetLogger("", "", "", "warn", 0, 0, 0, 0);
  tele.Info("dump at warn");
  ASSERT_FALSE(SetLoggerLevel(Level::Info));
  tele.Info("dump at info");
  EXPECT_FALSE(Has(out_->Text(), "dump at warn"));
  EXPECT_TRUE(Has(out_->Text(), "dump at info"));
}

// Reads what `write` sends to the descriptor `fd` while it runs.
template <class F>
std::string Capture(int fd, F write) {
  int fds[2];
  // The caller compares the returned text, so a failed pipe shows up as a mismatch there.
  if (::pipe(fds) != 0) return "pipe failed";
  // Text still waiting in stdio buffers would otherwise land in the pipe and be taken for output
  // of `write`.
  std::fflush(nullptr);
  const int saved = ::dup(fd);
  ::dup2(fds[1], fd);
  // Nothing reads the pipe until this returns, so the output has to fit into the pipe's buffer.
  write();
  ::dup2(saved, fd);
  ::close(saved);
  ::close(fds[1]);
  std::string got;
  char buf[4096];
  // Reading ends only when no write end is open. Restoring `fd` and closing fds[1] beforehand
  // removes both of them; otherwise this loop would wait forever.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  ::close(fds[0]);
  return got;
}

// Fails on Write alone, so a reported error can only come from writing the record.
class FailingSink final : public WriteSyncer {
 public:
  base::Error Write(std::string_view) override { return base::Error::New("disk on fire"); }
  base::Error Sync() override { return {}; }
};

TEST_F(LoggersTest, AFailedWriteIsReportedOnStandardError) {
  auto level = std::make_shared<AtomicLevel>(Level::Info);
  const Plogger logger =
      NewLogger(level, {Output{std::make_shared<FailingSink>(), level, false}}, clock_);
  // The report goes to the process's real standard error and not to err_, hence the captured
  // descriptor.
  const std::string got = Capture(STDERR_FILENO, [&] { logger.Info("lost"); });
  EXPECT_EQ(got, "2024-05-01T12:34:56Z write error: disk on fire\n");
}

TEST_F(LoggersTest, StandardOutputIsColouredWhenItIsAPipe) {
  // Puts the real standard streams in place of the memory sinks, so the record travels through the
  // redirected descriptor. The default logger asks for colour without testing for a terminal.
  ResetForTesting({StdoutSyncer(), StderrSyncer(), &clock_});
  const std::string got = Capture(STDOUT_FILENO, [] { GetLogger().Info("through the pipe"); });
  EXPECT_TRUE(Has(got, "\t\x1b[34mINFO\x1b[0m\t")) << got;
  EXPECT_TRUE(Has(got, "\tthrough the pipe\t")) << got;
}

TEST_F(LoggersTest, WithOnlyATelemetryFileWarningsGoToBothStandardStreams) {
  // One file name is enough to leave the default path, so the main logger gets standard output at
  // info and standard error at warn. A warning therefore appears on both, an info record only on
  // the first.
  auto [main, tele] = MainConfigureGetLogger("", Path("tele.log"), "", "info", 0, 0, 0, 0);
  main.Warn("w");
  main.Info("i");
  tele.Info("dump");
  tele.Debug("hidden");
  ASSERT_FALSE(tele.Sync());
  EXPECT_TRUE(Has(out_->Text(), "\x1b[33mWARN\x1b[0m\t" + std::string()));
  EXPECT_TRUE(Has(out_->Text(), "\ti\t"));
  EXPECT_TRUE(Has(err_->Text(), "\x1b[33mWARN\x1b[0m\t"));
  EXPECT_FALSE(Has(err_->Text(), "\ti\t"));
  const std::string tele_log = Read(dir_ / "tele.log");
  EXPECT_TRUE(Has(tele_log, "\tINFO\t")) << tele_log;
  EXPECT_TRUE(Has(tele_log, "\tdump\t"));
  EXPECT_FALSE(Has(tele_log, "hidden"));
  EXPECT_FALSE(Has(out_->Text(), "dump"));
}

TEST_F(LoggersTest, LevelNamesAreCaseBlind) {
  for (const char* name : {"Warn", "WARN"}) {
    // Without files, a second call reuses the existing main logger, so each name starts from an
    // empty state.
    ResetForTesting({out_, err_, &clock_});
    MainConfigureGetLogger("", "", "", name, 0, 0, 0, 0);
    EXPECT_EQ(GetLoggerLevel().value, Level::Warn) << name;
  }
  ResetForTesting({out_, err_, &clock_});
  MainConfigureGetLogger("", "", "", "", 0, 0, 0, 0);
  EXPECT_EQ(GetLoggerLevel().value, Level::Info);
}

TEST_F(LoggersTest, AnUnknownLevelNamePanics) {
  try {
    MainConfigureGetLogger(Path("main.log"), "", "", "verbose", 0, 0, 0, 0);
    FAIL() << "no panic";
  } catch (const base::Panic& p) {
    EXPECT_EQ(p.Text(), "Supplied optional log-level is not valid: verbose");
    EXPECT_TRUE(p.Err());
  }
  // The name is refused before a writer or logger is made, so neither the file nor a main logger
  // exists afterwards.
  EXPECT_FALSE(fs::exists(dir_ / "main.log"));
  EXPECT_EQ(GetLoggerLevel().err.Text(), "Logger not found");
}

TEST_F(LoggersTest, LevelChangesNeedAMainLogger) {
  EXPECT_EQ(SetLoggerLevel(Level::Error).Text(), "Logger not found");
  auto [level, err] = GetLoggerLevel();
  EXPECT_EQ(err.Text(), "Logger not found");
  EXPECT_EQ(level, Level::Info);

  GetTeleLogger();  // the telemetry logger is not the main one
  // True means an error came back: the main slot is still empty. Once GetLogger fills it, the same
  // call succeeds.
  EXPECT_TRUE(SetLoggerLevel(Level::Error));
  GetLogger();
  EXPECT_FALSE(SetLoggerLevel(Level::Error));
  EXPECT_EQ(GetLoggerLevel().value, Level::Error);
}

TEST_F(LoggersTest, SetLoggerLevelChangesOnlyTheMainOutput) {
  auto [main, tele] = MainConfigureGetLogger(Path("main.log"), Path("tele.log"), Path("err.log"),
                                             "info", 0, 0, 0, 0);
  // Package copies taken before the change follow it.
  const Plogger package_copy = GetLogger();
  // Raises the main threshold from 0 to 2. The warning (1) then misses main.log but passes
  // err.log, fixed at 1, and the telemetry logger keeps its own level of 0.
  ASSERT_FALSE(SetLoggerLevel(Level::Error));
  package_copy.Info("info after");
  main.Warn("warn after");
  tele.Info("tele info after");
  ASSERT_FALSE(main.Sync());
  ASSERT_FALSE(tele.Sync());

  const std::string main_log = Read(dir_ / "main.log");
  const std::string err_log = Read(dir_ / "err.log");
  EXPECT_FALSE(Has(main_log, "info after"));
  EXPECT_FALSE(Has(main_log, "warn after"));
  EXPECT_TRUE(Has(err_log, "warn after"));
  EXPECT_TRUE(Has(Read(dir_ / "tele.log"), "tele info after"));
  EXPECT_EQ(tele.GetLevel(), Level::Info);
}

TEST_F(LoggersTest, DefaultsAreSharedAndAtDebug) {
  Plogger a = GetLogger();
  Plogger b = GetLogger();
  // Set through one handle and read through the other, as both share the level object. The
  // telemetry logger is built with a level of its own and stays at Debug.
  a.SetLevel(Level::Warn);
  EXPECT_EQ(b.GetLevel(), Level::Warn);
  EXPECT_EQ(GetTeleLogger().GetLevel(), Level::Debug);
}

TEST_F(LoggersTest, FormattedLoggerWritesItsCallersPosition) {
  const FormattedLogger f = GetFormattedLogger();
  // clang-format off
  const int line = __LINE__; f.Warnf("%d items in %s, %.1f%%", 3, "queue", 12.5);
  // clang-format on
  f.Debugf("%s", "shown at debug");
  // A string given to %d must not break the caller: the format text is logged as it stands, with a
  // note of the mistake.
  f.Infof("%d items", "not a number");
  EXPECT_TRUE(Has(out_->Text(), "\t%d items [bad log format: invalid type specifier]\t"))
      << out_->Text();
  EXPECT_TRUE(
      Has(out_->Text(), Caller(line) + "\t3 items in queue, 12.5%\t{\"Peldor\": \"MVP\"}\n"))
      << out_->Text();
  EXPECT_TRUE(Has(out_->Text(), "shown at debug"));
}

TEST_F(LoggersTest, PanicLogsAndThrows) {
  const Plogger logger = GetLogger();
  try {
    logger.Panic("invariant broken", String("id", "x"));
    FAIL() << "no panic";
  } catch (const base::Panic& p) {
    EXPECT_EQ(p.Text(), "invariant broken");
    // A panic raised by a log call carries only its message, unlike the one for a bad level name,
    // which wraps an error.
    EXPECT_FALSE(p.Err());
  }
  EXPECT_TRUE(Has(out_->Text(), "PANIC\x1b[0m\t"));
  EXPECT_TRUE(Has(out_->Text(), "\tinvariant broken\t{\"Peldor\": \"MVP\", \"id\": \"x\"}\n"));
  // A panic is raised even when no output takes the level.
  logger.SetLevel(Level::Fatal);
  // Panic (4) is below the Fatal threshold (5), so the record is dropped, yet the call must still
  // throw.
  EXPECT_THROW(GetFormattedLogger().Panicf("n=%d", 1), base::Panic);
}

TEST_F(LoggersTest, DPanicOnlyLogs) {
  GetLogger().DPanic("odd");
  EXPECT_TRUE(Has(out_->Text(), "DPANIC\x1b[0m\t"));
}

TEST(LoggersDeathTest, FatalEndsTheProcessWithStatusOne) {
  // This style runs the test binary anew for each child instead of continuing from a bare fork,
  // which matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ResetForTesting();
        MainConfigureGetLogger("", "", "", "info", 0, 0, 0, 0);
        GetLogger().Fatal("cannot go on", String("why", "test"));
      },
      testing::ExitedWithCode(1), "");
  // EXPECT_EXIT matches its pattern against standard error, so this logger writes there. That
  // shows the record is out before the process ends.
  EXPECT_EXIT(
      {
        ResetForTesting();
        auto level = std::make_shared<AtomicLevel>(Level::Info);
        NewLogger(level, {Output{StderrSyncer(), level, false}}, base::SystemClock())
            .Fatal("cannot go on", String("why", "test"));
      },
      testing::ExitedWithCode(1),
      "\tFATAL\t.*\tcannot go on\t\\{\"Peldor\": \"MVP\", \"why\": \"test\"\\}");
  EXPECT_EXIT(GetFormattedLogger().Fatalf("code %d", 7), testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace peldor::plogger
