/*
 * Checks that a seed fixes the sequence, that draws respect their bounds and that threads share
 * one instance.
 */
#include "util/process_random.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/errors/panic.h"

namespace peldor::util {
namespace {

TEST(ProcessRandom, ASeedRepeatsItsDraws) {
  Random r(1);
  r.Seed(42);
  // A braced list evaluates left to right, so both vectors make their three draws in the same
  // order.
  const std::vector<std::int64_t> first = {r.Int63(), r.Int63(), r.Int63n(10)};
  r.Seed(42);
  EXPECT_EQ(first, (std::vector<std::int64_t>{r.Int63(), r.Int63(), r.Int63n(10)}));
  r.Seed(43);
  EXPECT_NE(first[0], r.Int63());
}

TEST(ProcessRandom, DrawsStayInRange) {
  Random r(7);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_GE(r.Int63(), 0);
    const std::int64_t n = r.Int63n(3);
    EXPECT_TRUE(n >= 0 && n < 3) << n;
  }
  // The range 0 to n - 1 holds only 0 when n is 1.
  EXPECT_EQ(r.Int63n(1), 0);
  EXPECT_THROW(r.Int63n(0), base::Panic);
}

TEST(ProcessRandom, IsSharedByEveryThread) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) EXPECT_GE(ProcessRandom().Int63(), 0);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(&ProcessRandom(), &ProcessRandom());
}

}  // namespace
}  // namespace peldor::util
