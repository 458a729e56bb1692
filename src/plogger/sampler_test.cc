/*
 * Checks sampling through a whole logger that writes to memory, with a fake clock that starts on a
 * full second, so records fall in one second until a test advances it.
 */
#include "plogger/sampler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "plogger/plogger.h"
#include "plogger/write_syncer.h"

namespace peldor::plogger {
namespace {

using std::chrono::milliseconds;

int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class SamplingTest : public testing::Test {
 protected:
  base::FakeClock clock_;
  std::shared_ptr<MemoryWriteSyncer> sink_ = std::make_shared<MemoryWriteSyncer>();
  std::shared_ptr<AtomicLevel> level_ = std::make_shared<AtomicLevel>(Level::Debug);
  Plogger logger_ = NewLogger(level_, {Output{sink_, level_, false}}, clock_);
};

// Of 250 records the first 100 pass, then the 200th, as (200 - 100) % 100 is 0; i counts from 0,
// so that one is 199.
TEST_F(SamplingTest, WritesFirstHundredThenEveryHundredthWithinOneSecond) {
  for (int i = 0; i < 250; ++i) logger_.Info("same", Int("i", i));
  const std::string text = sink_->Text();
  EXPECT_EQ(CountLines(text), 101);
  EXPECT_NE(text.find("\"i\": 99}"), std::string::npos);
  EXPECT_EQ(text.find("\"i\": 100}"), std::string::npos);  // the 101st is dropped
  EXPECT_NE(text.find("\"i\": 199}"), std::string::npos);  // the 200th is written
}

// 150 stays short of the 200th record, so each of the three keys gives exactly 100 lines.
TEST_F(SamplingTest, CountsEachLevelAndMessageApart) {
  for (int i = 0; i < 150; ++i) {
    logger_.Info("a");
    logger_.Info("b");
    logger_.Warn("a");
  }
  EXPECT_EQ(CountLines(sink_->Text()), 300);
}

TEST_F(SamplingTest, StartsCountingAgainEachSecond) {
  for (int i = 0; i < 150; ++i) logger_.Info("same");
  clock_.Advance(milliseconds(999));  // 12:34:56.999, still the same second
  logger_.Info("same");
  EXPECT_EQ(CountLines(sink_->Text()), 100);
  clock_.Advance(milliseconds(1));
  for (int i = 0; i < 150; ++i) logger_.Info("same");
  EXPECT_EQ(CountLines(sink_->Text()), 200);
}

// The clock stands still, so had the first 150 been counted, the next 100 would be numbers 151 to
// 250 and only the 200th would be written.
TEST_F(SamplingTest, RecordsNoOutputTakesAreNotCounted) {
  level_->Set(Level::Warn);
  for (int i = 0; i < 150; ++i) logger_.Info("same");
  level_->Set(Level::Info);
  for (int i = 0; i < 100; ++i) logger_.Info("same");
  EXPECT_EQ(CountLines(sink_->Text()), 100);
}

}  // namespace
}  // namespace peldor::plogger
