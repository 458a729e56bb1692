/*
 * Checks CopyValue from both sides: a nested record must arrive complete and independent of its
 * source, and a text form that cannot be read back must surface its exact error from inside a
 * record, list, map or pointer. The small record types give the descriptor walk each of those
 * shapes, with OneWayText as the failing leaf in all four failure cases.
 */
#include "torvane/dal25/mo/copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"

namespace peldor::torvane::dal25::mo {

// A value whose text form does not read back, as a field a copy cannot fill: copying a record
// that holds one must fail rather than leave it half copied without a word.
struct OneWayText {
  std::string text;
  // Succeeds, so CopyValue goes on to UnmarshalText and returns its error; a failure here would
  // lead to a copy by kind instead.
  base::Result<std::string> MarshalText() const { return {text, {}}; }
  base::Error UnmarshalText(std::string_view t) {
    return base::Error::New("cannot read \"" + std::string(t) + "\" back");
  }
};
// With no fields listed, a copy by kind would succeed and lose the text without an error.
PELDOR_RECORD(OneWayText, "motest")

struct CopyHolder {
  std::int32_t Before = 0;
  std::string Name;
  std::vector<std::int64_t> Counts;
  std::map<std::string, double> Rates;
  // Owning and of the record's own type, so the copy has to recurse and allocate.
  std::unique_ptr<CopyHolder> Next;
};
PELDOR_RECORD(CopyHolder, "motest", PELDOR_FIELD(Before, ""), PELDOR_FIELD(Name, ""),
              PELDOR_FIELD(Counts, ""), PELDOR_FIELD(Rates, ""), PELDOR_FIELD(Next, ""))

struct InRecord {
  std::int32_t Before = 0;
  OneWayText Middle;
  std::int32_t After = 0;
};
PELDOR_RECORD(InRecord, "motest", PELDOR_FIELD(Before, ""), PELDOR_FIELD(Middle, ""),
              PELDOR_FIELD(After, ""))
struct InList {
  std::vector<OneWayText> Items;
};
PELDOR_RECORD(InList, "motest", PELDOR_FIELD(Items, ""))
struct InMap {
  std::map<std::string, OneWayText> Items;
};
PELDOR_RECORD(InMap, "motest", PELDOR_FIELD(Items, ""))
struct InPointer {
  std::shared_ptr<OneWayText> Item;
};
PELDOR_RECORD(InPointer, "motest", PELDOR_FIELD(Item, ""))

namespace {

using base::reflect::TypeOf;

TEST(CopyValue, CopiesRecordsListsMapsAndPointersDeeply) {
  CopyHolder src;
  src.Before = 7;
  src.Name = "host-1";
  src.Counts = {1, 2};
  src.Rates = {{"a", 0.5}};
  src.Next = std::make_unique<CopyHolder>();
  src.Next->Name = "next";
  CopyHolder dst;
  // Must be gone after the copy, which clears the map before filling it.
  dst.Rates = {{"stale", 1}};
  ASSERT_FALSE(CopyValue(TypeOf<CopyHolder>(), &dst, &src));
  EXPECT_EQ(dst.Before, 7);
  EXPECT_EQ(dst.Name, "host-1");
  EXPECT_EQ(dst.Counts, src.Counts);
  EXPECT_EQ(dst.Rates, src.Rates);
  ASSERT_NE(dst.Next, nullptr);
  // A different address with equal contents shows a deep copy.
  EXPECT_NE(dst.Next.get(), src.Next.get());
  EXPECT_EQ(dst.Next->Name, "next");
  EXPECT_EQ(dst.Next->Next, nullptr);
}

TEST(CopyValue, APartThatCannotBeCopiedFailsTheCopy) {
  const std::string want = "cannot read \"x\" back";
  // Before = 1 is copied, Middle fails, and After = 2 is never reached.
  InRecord record{1, {"x"}, 2};
  InRecord recordCopy;
  EXPECT_EQ(CopyValue(TypeOf<InRecord>(), &recordCopy, &record).Text(), want);
  EXPECT_EQ(recordCopy.After, 0);  // the copy stopped at the failing field

  InList list{{{"x"}}};
  InList listCopy;
  EXPECT_EQ(CopyValue(TypeOf<InList>(), &listCopy, &list).Text(), want);

  InMap map{{{"k", {"x"}}}};
  InMap mapCopy;
  EXPECT_EQ(CopyValue(TypeOf<InMap>(), &mapCopy, &map).Text(), want);

  InPointer pointer{std::make_shared<OneWayText>(OneWayText{"x"})};
  InPointer pointerCopy;
  EXPECT_EQ(CopyValue(TypeOf<InPointer>(), &pointerCopy, &pointer).Text(), want);
}

}  // namespace
}  // namespace peldor::torvane::dal25::mo
