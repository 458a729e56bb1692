/*
 * Exercises both forms of ErasedPtr, the read-only Attributes and the writable StreamQueue,
 * checking that the stored type decides what Get returns.
 */
#include "statsprovider/erased_ptr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "slthelper/host.h"
#include "slthelper/records.h"

namespace peldor::statsprovider {
namespace {

TEST(Attributes, GivesTheRecordOnlyAsItsOwnType) {
  slthelper::Host host;
  host.IdValue = "host-9";
  // The pointer is to const Host, yet Get<Host> below matches, because typeid ignores a top-level
  // const.
  Attributes attrs = std::make_shared<const slthelper::Host>(host);
  ASSERT_TRUE(attrs);
  std::shared_ptr<const slthelper::Host> got = attrs.Get<slthelper::Host>();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->IdValue, "host-9");
  EXPECT_EQ(attrs.Get<slthelper::Obs>(), nullptr);
  EXPECT_EQ(attrs.Get<slthelper::PeldorSLTSA>(), nullptr);

  // A copy shares the record; a record given as non-const reads the same.
  Attributes copy = attrs;
  // Compares addresses, not contents, so it proves that the copy shares the record instead of
  // duplicating it.
  EXPECT_EQ(copy.Get<slthelper::Host>(), got);
  Attributes obs = std::make_shared<slthelper::Obs>();
  EXPECT_NE(obs.Get<slthelper::Obs>(), nullptr);
  EXPECT_EQ(obs.Get<slthelper::Host>(), nullptr);
}

TEST(Attributes, AnEmptyPointerCountsAsNone) {
  // The third case has a type but no pointee: the constructor records a type for non-null pointers
  // only, so it ends up like the other two.
  const Attributes cases[] = {Attributes(), Attributes(nullptr),
                              Attributes(std::shared_ptr<const slthelper::Host>())};
  for (const Attributes& attrs : cases) {
    EXPECT_FALSE(attrs);
    EXPECT_EQ(attrs.Get<slthelper::Host>(), nullptr);
  }
}

TEST(StreamQueue, GivesAWritablePointerOfItsType) {
  auto queue = std::make_shared<std::string>("q");
  StreamQueue held = queue;
  std::shared_ptr<std::string> got = held.Get<std::string>();
  ASSERT_EQ(got, queue);
  got->append("!");
  EXPECT_EQ(*queue, "q!");
  EXPECT_EQ(held.Get<int>(), nullptr);
}

}  // namespace
}  // namespace peldor::statsprovider
