/*
 * Follows a DwixError through NewLocalizedError to the standard error record, with and without
 * arguments, and checks how row ids turn into model ids. The error test reads the repository's
 * message bundle, so it needs the source root as its working directory.
 */
#include "dwix/common/dwix_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "dwix/common/model_ids.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "testing/source_root.h"

namespace peldor::dwix::common {
namespace {

namespace errors = dwixlib::dwix::std_::errors;

constexpr std::string_view kPortNotInRange = "com.tuvora.peldor.endpoint_port_not_in_range";

TEST(DwixErrorTest, MakesTheLocalizedErrorOfItsTypeMessageAndArguments) {
  // Must come before InitLocalizer: the empty directory name selects a default path that is
  // relative to the working directory.
  std::filesystem::current_path(peldor::testing::SourceRoot());
  InitLocalizer("");
  // This context carries no trace span, which costs a logged warning but leaves the error
  // unchanged.
  const auto ctx = dwixruntime::core::NewExecutionContext(nullptr, nullptr);

  const DwixError withArgs{"INVALID_ARGUMENT", std::string(kPortNotInRange),
                           MessageArgs{{"port", "70000"}}};
  const base::Error err = NewLocalizedError(ctx, withArgs);
  EXPECT_EQ(err.Text(), "com.tuvora.dwix.std.errors.invalid_argument");
  const auto* record = errors::AsStdError<errors::InvalidArgument>(err);
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->Messages);
  ASSERT_EQ(record->Messages->size(), 1u);
  const auto& message = record->Messages->front();
  EXPECT_EQ(message.Id, kPortNotInRange);
  EXPECT_NE(message.DefaultMessage.find("70000"), std::string::npos) << message.DefaultMessage;
  // No brace may remain, since that would be a placeholder left unfilled.
  EXPECT_EQ(message.DefaultMessage.find('{'), std::string::npos) << message.DefaultMessage;
  ASSERT_TRUE(message.Params);
  ASSERT_EQ(message.Params->size(), 1u);
  EXPECT_EQ(message.Params->at("port").S, "70000");

  const DwixError withoutArgs{"INVALID_ARGUMENT", std::string(kPortNotInRange), std::nullopt};
  const base::Error plainErr = NewLocalizedError(ctx, withoutArgs);
  const auto* plain = errors::AsStdError<errors::InvalidArgument>(plainErr);
  ASSERT_NE(plain, nullptr);
  ASSERT_TRUE(plain->Messages);
  ASSERT_EQ(plain->Messages->size(), 1u);
  EXPECT_EQ(plain->Messages->front().Id, kPortNotInRange);
  // Absent arguments leave the parameters unset rather than present and empty.
  EXPECT_FALSE(plain->Messages->front().Params);
}

// Zero is the id that stands for no row; a negative id keeps its sign, and the largest 64-bit
// value keeps all 19 digits.
TEST(DbIDsToModelIDsTest, RowIdsBecomeDecimalTextsAndNoneTheEmptyText) {
  const std::vector<int64_t> ids = {3, 0, 12, -7, INT64_MAX};
  EXPECT_EQ(DbIDsToModelIDs(ids),
            (std::vector<std::string>{"3", "", "12", "-7", "9223372036854775807"}));
  EXPECT_TRUE(DbIDsToModelIDs({}).empty());
}

}  // namespace
}  // namespace peldor::dwix::common
