/*
 * Checks the text of whole log lines by redirecting the logger into a vector with a fixed clock,
 * and checks the fatal path in a child process that writes to the real standard error.
 */
#include "base/stdlog/stdlog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace peldor::base::stdlog {
namespace {

class StdlogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lines carry the local time; UTC makes the expected text independent of the machine.
    setenv("TZ", "UTC", 1);
    // localtime_r need not look at TZ by itself, so the change is applied here.
    tzset();
    // The output points into this fixture, so TearDown must put the former one back before lines_
    // and clock_ are destroyed.
    previous_ = SetOutput({[this](std::string_view line) { lines_.emplace_back(line); }, &clock_});
  }
  void TearDown() override { SetOutput(previous_); }

  // 2026-12-15T22:47:30Z
  FakeClock clock_{FromUnix(1797374850)};
  std::vector<std::string> lines_;
  Output previous_;
};

TEST_F(StdlogTest, EachMessageIsOneLineStartingWithDateAndTime) {
  Print("Serving oap peldor at http://127.0.0.1:1");
  Print("ends with its own line feed\n");
  Printf("HTTP server Shutdown: %v", Error::New("context deadline exceeded"));
  // Two hours from 22:47:30 pass midnight, so the date has to change as well.
  clock_.Advance(std::chrono::hours(2));
  Print("");
  EXPECT_EQ(lines_, (std::vector<std::string>{
                        "2026/12/15 22:47:30 Serving oap peldor at http://127.0.0.1:1\n",
                        "2026/12/15 22:47:30 ends with its own line feed\n",
                        "2026/12/15 22:47:30 HTTP server Shutdown: context deadline exceeded\n",
                        "2026/12/16 00:47:30 \n",
                    }));
}

// Uses no fixture: the default output is needed, since EXPECT_EXIT matches what the child writes
// to standard error. The system clock dates the line, so only the shape of the date is matched.
TEST(StdlogDeathTest, FatalfWritesItsLineAndEndsWithStatusOne) {
  EXPECT_EXIT(
      Fatalf("the required flag `--%s` was not specified", "tls-key"), ::testing::ExitedWithCode(1),
      R"(^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} the required flag `--tls-key` was not specified
$)");
}

}  // namespace
}  // namespace peldor::base::stdlog
