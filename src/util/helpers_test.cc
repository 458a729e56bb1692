// Tests of the small list, nil, choice and optional-value helpers.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/choices.h"
#include "util/func_adapters.h"
#include "util/nil_value.h"
#include "util/optional_values.h"
#include "util/slices.h"

namespace peldor::util {
namespace {

TEST(HelpersTest, Lists) {
  std::vector<int64_t> ints{3, 5};
  EXPECT_TRUE(ContainsInt64(ints, 5));
  EXPECT_FALSE(ContainsInt64(ints, 4));
  std::vector<std::string> strs{"a", "B", "c"};
  EXPECT_TRUE(ContainsString(strs, "B"));
  // The comparison is case-sensitive.
  EXPECT_FALSE(ContainsString(strs, "b"));
  EXPECT_EQ(FindString(strs, "c"), 2);
  EXPECT_EQ(FindString(strs, "d"), -1);
  EXPECT_FALSE(IsDupStr(strs));
  // The equal entries need not be neighbours.
  EXPECT_TRUE(IsDupStr(std::vector<std::string>{"a", "b", "a"}));
}

TEST(HelpersTest, NilValues) {
  int x = 1;
  std::shared_ptr<int> empty_shared;
  std::function<void()> empty_fn;
  EXPECT_TRUE(IsNilValue(nullptr));
  EXPECT_TRUE(IsNilValue(static_cast<int*>(nullptr)));
  EXPECT_FALSE(IsNilValue(&x));
  EXPECT_TRUE(IsNilValue(empty_shared));
  // An empty std::function compares equal to nullptr, as an empty shared_ptr does.
  EXPECT_TRUE(IsNilValue(empty_fn));
  EXPECT_TRUE(IsNilValue(std::optional<int>()));
  EXPECT_TRUE(IsNilValue(std::any()));
  // A string does not convert to bool, so IsNilValue falls through to its last branch; empty is
  // not nil.
  EXPECT_FALSE(IsNilValue(std::string()));
  // An int converts to bool but cannot be compared with nullptr, so 0 is not nil either.
  EXPECT_FALSE(IsNilValue(0));

  AnyMatch none = IsAnyNilValue(&x, std::make_shared<int>(1), std::function<void()>([] {}));
  EXPECT_FALSE(none.found);
  // The index is 0 here too, so callers must look at found before they use it.
  EXPECT_EQ(none.index, 0);
  AnyMatch second = IsAnyNilValue(&x, empty_shared, empty_fn);
  EXPECT_TRUE(second.found);
  // Arguments 1 and 2 are both empty; the first one is reported.
  EXPECT_EQ(second.index, 1);

  // Here the values come as one list, and the index is a position in it: 4, at 2, is the first
  // even number.
  AnyMatch even = IsAny([](int v) { return v % 2 == 0; }, std::vector<int>{1, 3, 4, 6});
  EXPECT_TRUE(even);
  EXPECT_EQ(even.index, 2);
}

TEST(HelpersTest, ChoicesAndOptionals) {
  EXPECT_EQ(IfElseStr(true, "a", "b"), "a");
  EXPECT_EQ(IfElseVal(false, 1, 2), 2);
  base::Error e = base::Error::New("e");
  EXPECT_EQ(IfElseErr(true, e, {}), e);
  // The two lambdas have different types; naming the pointer type lets both convert to it. The
  // chosen function is then called and returns 2.
  EXPECT_EQ(IfElseFunc<int (*)()>(
                false, [] { return 1; }, [] { return 2; })(),
            2);
  EXPECT_EQ(MinInt(2, -1), -1);
  // 2 to the 40th does not fit in 32 bits, so a narrowing on the way would show.
  EXPECT_EQ(MaxInt64(int64_t{1} << 40, 3), int64_t{1} << 40);

  std::string s = "v";
  EXPECT_EQ(DrefPtrStr(&s), "v");
  EXPECT_EQ(DrefPtrStr(static_cast<const std::string*>(nullptr)), "");
  EXPECT_EQ(DrefPtrStr(std::optional<std::string>()), "");
  EXPECT_TRUE(IsEmptyString(" \t"));
  EXPECT_FALSE(IsEmptyString(" x "));
  int64_t zero = 0;
  // Absent counts as 0, so null equals a pointer to 0.
  EXPECT_TRUE(AreInt64Equal(nullptr, &zero));
  EXPECT_TRUE(AreInt64Equal(std::optional<int64_t>(), std::optional<int64_t>(0)));
  EXPECT_FALSE(AreInt64Equal(std::optional<int64_t>(1), std::optional<int64_t>()));
}

TEST(HelpersTest, FunctionAdapters) {
  EXPECT_EQ(SupplierFuncInt64([] { return int64_t{7}; }).GetInt64(), 7);
  EXPECT_EQ(SupplierFuncFloat64([] { return 1.5; }).GetFloat64(), 1.5);
  int64_t got = 0;
  ConsumerFuncInt64 consumer([&](int64_t v) { got = v; });
  // The call through the base class must reach the stored function.
  ConsumerInt64& as_interface = consumer;
  as_interface.AcceptInt64(9);
  EXPECT_EQ(got, 9);
}

}  // namespace
}  // namespace peldor::util
