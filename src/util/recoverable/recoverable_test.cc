/*
 * Sends panicking work through the wrappers and the handler, then checks the log text and how
 * often the action ran. The fixture points the package's logger at an in-memory sink and a fake
 * clock. SetLogger changes state shared by the whole process, so the fixture installs its own sink
 * before each test body runs. A counting action shows that recovery reached its last step; the
 * exit action needs a death test, because it ends the process.
 */
#include "util/recoverable/recoverable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "plogger/field.h"
#include "plogger/write_syncer.h"
#include "util/recoverable/task_hook.h"

namespace peldor::util::recoverable {
namespace {

using plogger::AtomicLevel;
using plogger::Level;
using plogger::Output;

// Inlining would remove this function's own frame, and the stack checks look for its name.
[[gnu::noinline]] void RaiseTextPanic() { throw base::Panic(std::string("text value")); }

[[gnu::noinline]] void RaiseErrorPanic() { throw base::Panic(base::Error::New("error value")); }

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

class RecoverableTest : public testing::Test {
 protected:
  // Reads `sink_` when called, so a test that replaces the sink must call this again to send the
  // log there.
  void SetUp() override {
    auto level = std::make_shared<AtomicLevel>(Level::Debug);
    const plogger::Plogger logger =
        plogger::NewLogger(level, {Output{sink_, level, false}}, clock_);
    SetLogger(logger, plogger::FormattedLogger(logger));
  }

  base::FakeClock clock_;
  std::shared_ptr<plogger::MemoryWriteSyncer> sink_ =
      std::make_shared<plogger::MemoryWriteSyncer>();
  int actions_ = 0;
  // Holds a pointer to the fixture, so a wrapper given this action must not run after the test
  // ends.
  ActionOnPanic counting_ = [this] { ++actions_; };
};

TEST_F(RecoverableTest, ATextPanicIsLoggedWithWhereItWasRaised) {
  bool after = false;
  Func(RaiseTextPanic, OnPanicRecoverSilently)();
  after = true;
  EXPECT_TRUE(after);

  const std::string log = sink_->Text();
  EXPECT_EQ(Count(log, "\tERROR\t"), 1) << log;
  EXPECT_TRUE(Has(log,
                  "\tUNEXPECTED PANIC. Will call action()\t"
                  "{\"Peldor\": \"MVP\", \"panic\": \"text value\"}\n"))
      << log;
  // The first frame of the stack is the function that raised the panic.
  const size_t stack = log.find("}\n") + 2;
  // `stack` lies just past the two characters that end the record line, so the text from there
  // begins with the first frame.
  EXPECT_TRUE(log.substr(stack).starts_with(
      "peldor::util::recoverable::(anonymous namespace)::RaiseTextPanic()"))
      << log.substr(stack);
}

TEST_F(RecoverableTest, PanicValuesGiveTheirFields) {
  // Each case pairs a kind of thrown value with the field it must produce: errors and standard
  // exceptions give "error", text and unknown types give "panic". The range-check text is the
  // wording of libstdc++.
  const struct {
    const char* name;
    std::function<void()> work;
    const char* field;
  } cases[] = {
      {"error", RaiseErrorPanic, "\"error\": \"error value\""},
      {"std::exception", [] { std::vector<int>().at(3); }, "\"error\": \"vector::_M_range_check"},
      {"other", [] { throw 42; }, "\"panic\": \"exception of unknown type\""},
      {"panic record",
       [this] {
         // The lambda reads `sink_` when it runs, not when the table is built, so it logs to the
         // sink the loop has just installed.
         auto level = std::make_shared<AtomicLevel>(Level::Debug);
         plogger::NewLogger(level, {Output{sink_, level, false}}, clock_)
             .Panic("broken", plogger::Int("n", 2));
       },
       "\"panic\": \"broken\""},
  };
  for (const auto& c : cases) {
    SetUp();
    // A fresh sink for each case keeps text logged by an earlier one from satisfying this one's
    // check; the SetUp that follows makes the logger use it.
    sink_ = std::make_shared<plogger::MemoryWriteSyncer>();
    SetUp();
    actions_ = 0;
    Func(c.work, counting_)();
    EXPECT_EQ(actions_, 1) << c.name;
    EXPECT_TRUE(Has(sink_->Text(), c.field)) << c.name << ": " << sink_->Text();
  }
}

TEST_F(RecoverableTest, APanicRecordIsFollowedByTheRecoveryRecord) {
  auto level = std::make_shared<AtomicLevel>(Level::Debug);
  const plogger::Plogger logger = plogger::NewLogger(level, {Output{sink_, level, false}}, clock_);
  Func([&] { logger.Panic("broken"); }, OnPanicRecoverSilently)();
  const std::string log = sink_->Text();
  // The level stands between tabs, so these searches find the record's level and not the same word
  // inside a message or a stack.
  const size_t panic = log.find("\tPANIC\t");
  const size_t recovered = log.find("\tERROR\t");
  ASSERT_NE(panic, std::string::npos) << log;
  ASSERT_NE(recovered, std::string::npos) << log;
  EXPECT_LT(panic, recovered);
  // Both stacks start in the lambda that logged, not in the logger: the first frame after each
  // record line is the lambda within this test.
  for (size_t record : {panic, recovered}) {
    // The record line ends at the first newline after the level, so the next character starts the
    // first frame, which runs to the following newline.
    const size_t function = log.find('\n', record) + 1;
    const std::string frame = log.substr(function, log.find('\n', function) - function);
    EXPECT_TRUE(Has(frame, "APanicRecordIsFollowedByTheRecoveryRecord_Test::TestBody()::{lambda"))
        << frame;
  }
}

TEST_F(RecoverableTest, WorkThatReturnsLogsNothing) {
  int runs = 0;
  auto wrapped = Func([&] { ++runs; }, counting_);
  wrapped();
  wrapped();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(actions_, 0);
  EXPECT_EQ(sink_->Text(), "");
}

TEST_F(RecoverableTest, Func1PassesItsArgumentAndRecovers) {
  std::vector<int> handled;
  // Item 2 panics before it is stored, so only 1 and 3 are kept, and the action runs once.
  // Reaching item 3 shows that the wrapper can be used again after a panic.
  auto handle = Func1<int>(
      [&](int item) {
        if (item == 2) RaiseTextPanic();
        handled.push_back(item);
      },
      counting_);
  for (int item : {1, 2, 3}) handle(item);
  EXPECT_EQ(handled, (std::vector<int>{1, 3}));
  EXPECT_EQ(actions_, 1);
  EXPECT_EQ(Count(sink_->Text(), "UNEXPECTED PANIC"), 1);

  // A unique_ptr cannot be copied, so this compiles only while Func1 moves its argument on to the
  // work.
  auto moved = Func1<std::unique_ptr<int>>([&](std::unique_ptr<int> p) { handled.push_back(*p); },
                                           counting_);
  moved(std::make_unique<int>(9));
  EXPECT_EQ(handled.back(), 9);
}

TEST_F(RecoverableTest, ATaskHookRunsEachTaskUnderRecovery) {
  const auto hook = TaskHook(counting_);
  std::vector<int> ran;
  hook([&] { ran.push_back(1); });
  hook([&] {
    ran.push_back(2);
    RaiseTextPanic();
  });
  hook([&] { ran.push_back(3); });
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(actions_, 1);
  EXPECT_EQ(Count(sink_->Text(), "UNEXPECTED PANIC"), 1);
  // The empty action is rejected when the hook is made, before any task could fail with nothing to
  // answer it.
  EXPECT_THROW(TaskHook(ActionOnPanic()), base::Panic);
}

TEST_F(RecoverableTest, MissingArgumentsPanicBeforeAnyWork) {
  bool ran = false;
  const std::string want =
      "Error: Arguments cannot be nil, interface implementations cannot be nil";
  try {
    // `nullptr` becomes an empty std::function, which the argument check refuses before a wrapper
    // exists, so `ran` stays false.
    Func([&] { ran = true; }, nullptr);
    FAIL() << "no panic";
  } catch (const base::Panic& p) {
    EXPECT_EQ(p.Text(), want);
    EXPECT_TRUE(p.Err().Is(NilArgumentsError()));
  }
  EXPECT_THROW(Func1<int>([&](int) { ran = true; }, ActionOnPanic()), base::Panic);
  EXPECT_THROW(Func(nullptr, OnPanicRecoverSilently), base::Panic);
  EXPECT_FALSE(ran);
}

TEST_F(RecoverableTest, TheHandlerCanBeCalledFromOwnCatchBlocks) {
  try {
    RaiseErrorPanic();
  } catch (...) {
    GenericPanicHandler(std::current_exception(), counting_);
  }
  // A null exception pointer cannot be rethrown; the handler logs "null" in its place and still
  // calls the action, which makes the second of the two calls.
  GenericPanicHandler(nullptr, counting_);
  EXPECT_EQ(actions_, 2);
  EXPECT_TRUE(Has(sink_->Text(), "\"error\": \"error value\""));
  EXPECT_TRUE(Has(sink_->Text(), "\"panic\": null"));
}

TEST(RecoverableDeathTest, TheExitActionEndsTheProcessWithStatusOne) {
  // This style starts the test binary afresh for the child instead of going on from a bare fork,
  // which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's log goes to stderr, where the pattern is matched. If the exit action returned, the
  // statement would run to its end and the death test would fail.
  EXPECT_EXIT(
      {
        auto level = std::make_shared<AtomicLevel>(Level::Info);
        const plogger::Plogger logger = plogger::NewLogger(
            level, {Output{plogger::StderrSyncer(), level, false}}, base::SystemClock());
        SetLogger(logger, plogger::FormattedLogger(logger));
        Func(RaiseTextPanic, OnPanicExit)();
        std::fprintf(stderr, "went on\n");
      },
      testing::ExitedWithCode(1),
      "\tERROR\t.*\tUNEXPECTED PANIC\\. Will call action\\(\\)\t"
      "\\{\"Peldor\": \"MVP\", \"panic\": \"text value\"\\}\n.*RaiseTextPanic");
}

}  // namespace
}  // namespace peldor::util::recoverable
