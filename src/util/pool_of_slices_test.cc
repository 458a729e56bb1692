/*
 * Checks the pool's order, its bound and its default element type. Lists move in and out by
 * unique_ptr, so each has one owner at a time.
 */
#include "util/pool_of_slices.h"

#include <gtest/gtest.h>

namespace peldor::util {
namespace {

TEST(PoolOfSlicesTest, LastInFirstOutAndBounded) {
  auto pool = NewPoolOfSlices<int>(2);
  EXPECT_EQ(pool->CheckOut(), nullptr);

  pool->CheckIn(std::make_unique<std::vector<int>>(std::vector<int>{1}));
  pool->CheckIn(std::make_unique<std::vector<int>>(std::vector<int>{2}));
  pool->CheckIn(std::make_unique<std::vector<int>>(std::vector<int>{3}));  // full: dropped

  // The third list was dropped, so {2} is the newest one kept and comes out before {1}.
  auto a = pool->CheckOut();
  auto b = pool->CheckOut();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(*a, std::vector<int>{2});
  EXPECT_EQ(*b, std::vector<int>{1});
  EXPECT_EQ(pool->CheckOut(), nullptr);
}

TEST(PoolOfSlicesTest, KeepsListsOfAnyValues) {
  // Without a type argument the elements are std::any, so one list can mix an integer and a
  // string.
  auto pool = NewPoolOfSlices(17);
  auto args = std::make_unique<std::vector<std::any>>();
  args->emplace_back(int64_t{7});
  args->emplace_back(std::string("x"));
  pool->CheckIn(std::move(args));
  auto back = pool->CheckOut();
  ASSERT_NE(back, nullptr);
  // The list comes back with its contents; CheckIn does not clear it.
  EXPECT_EQ(back->size(), 2u);
}

}  // namespace
}  // namespace peldor::util
