/*
 * Feeds hand-made stored ids through the conversion and compares each API id with the stored one
 * at the same index. An empty text has to arrive as a present empty value, and an empty list has
 * to stay empty.
 */
#include "dwix/util/model_rids.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace peldor::dwix::util {
namespace {

dbs::DbsRsrcId Stored(dbs::DbID id, std::string key, std::string type, std::string idValue,
                      std::string scheme) {
  dbs::DbsRsrcId rid;
  rid.Id = id;
  rid.Key = std::move(key);
  rid.RsrcType = pcommon::RsrcType(std::move(type));
  rid.IdValue = std::move(idValue);
  rid.Scheme = std::move(scheme);
  return rid;
}

TEST(DbsRidsToModelRidsTest, EachStoredIdKeepsItsPlaceAndItsTextsAndGetsNoPredicate) {
  // The row ids 9, 3, 5 are out of order, so a result sorted by them would fail the comparison by
  // index. The second row has an empty key and scheme for the presence checks at the end.
  const std::vector<dbs::DbsRsrcId> stored = {
      Stored(9, "vm", "VM", "vm-1", "moid"),
      Stored(3, "", "HOST", "host-1", ""),
      Stored(5, "disk", "DISK", "it's 100%", "uuid"),
  };
  const std::vector<dwixgen::peldor::RsrcId> models = DbsRidsToModelRids(stored);
  ASSERT_EQ(models.size(), stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(models[i].Key, std::optional<std::string>(stored[i].Key));
    EXPECT_EQ(models[i].Type_, std::optional<std::string>(stored[i].RsrcType.str()));
    EXPECT_EQ(models[i].IdValue, stored[i].IdValue);
    EXPECT_EQ(models[i].Scheme, std::optional<std::string>(stored[i].Scheme));
    EXPECT_FALSE(models[i].Predicate);
  }
  // Empty texts are present, not absent.
  EXPECT_TRUE(models[1].Key.has_value());
  EXPECT_TRUE(models[1].Scheme.has_value());
}

TEST(DbsRidsToModelRidsTest, NoStoredIdsGiveAnEmptyList) {
  EXPECT_TRUE(DbsRidsToModelRids({}).empty());
}

}  // namespace
}  // namespace peldor::dwix::util
