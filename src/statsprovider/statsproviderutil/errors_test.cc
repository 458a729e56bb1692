/*
 * Checks both error builders by reading the record back out of the base::Error, and pins the exact
 * text and the classification that each kind of error gets.
 */
#include "statsprovider/statsproviderutil/errors.h"

#include <gtest/gtest.h>

namespace peldor::statsprovider::statsproviderutil {
namespace {

TEST(StatsProviderUtil, SystemicErrorCarriesCodeTextAndOperation) {
  base::Error err = ConstructSystemicError(SystemicErrorType(ServiceNotAvailable),
                                           "503:503 Service Unavailable", "op-1");
  const StatsProviderError* spErr = err.As<StatsProviderError>();
  ASSERT_NE(spErr, nullptr);
  StatsProviderError want;
  want.ErrorCode = "ServiceNotAvailable";
  want.ErrMsg = "503:503 Service Unavailable";
  want.OpID = "op-1";
  EXPECT_EQ(*spErr, want);
  // OpID, ErrorCode and ErrMsg are joined with colons; the colon inside the message is kept as it
  // is.
  EXPECT_EQ(err.Text(), "op-1:ServiceNotAvailable:503:503 Service Unavailable");
  EXPECT_TRUE(IsAnySystemicError(err));
}

TEST(StatsProviderUtil, ApiErrorCarriesMessagesAndTypeOnly) {
  base::Error err =
      ConstructApiError({{"gone", {"q1"}, "com.tuvora.stats.queryNotFound"}}, "", "NOT_FOUND");
  const StatsProviderError* spErr = err.As<StatsProviderError>();
  ASSERT_NE(spErr, nullptr);
  EXPECT_TRUE(spErr->ErrorCode.empty());
  EXPECT_TRUE(spErr->ErrMsg.empty());
  EXPECT_EQ(spErr->ErrorType, "NOT_FOUND");
  // The empty OpID still leaves its leading colon; the message follows as id, text and bracketed
  // argument.
  EXPECT_EQ(err.Text(), ":com.tuvora.stats.queryNotFound-gone-[q1]");
  EXPECT_FALSE(IsAnySystemicError(err));
  EXPECT_TRUE(IsAPIError(err, APIErrorType(QueryNotFound)));
}

}  // namespace
}  // namespace peldor::statsprovider::statsproviderutil
