/*
 * Runs a table of session id, user and password through one handler and checks the principal or
 * the 401 error. Because the handler is created once and the variable changes between rows, the
 * table also shows that the value is read on each call: "s3cret" is accepted early and refused
 * after the change.
 */
#include "oaprestserver/auth/auth.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/openapi/server/errors.h"

namespace peldor::oaprestserver::auth {
namespace {

TEST(UsernamePasswordScheme, OnlyTheCurrentSessionIdIsAcceptedWhateverTheUser) {
  auto handler = NewUsernamePasswordAuth();
  const struct {
    const char* sessionId;  // nullptr: unset
    std::string user;
    std::string password;
    bool accepted;
  } cases[] = {
      {"s3cret", "anyone", "s3cret", true},
      {"s3cret", "", "s3cret", true},
      {"s3cret", "anyone", "s3creT", false},
      {"s3cret", "anyone", "", false},
      {"", "anyone", "", false},
      {nullptr, "anyone", "", false},
      {"changed", "anyone", "s3cret", false},
      {"changed", "anyone", "changed", true},
  };
  for (const auto& c : cases) {
    if (c.sessionId == nullptr) {
      unsetenv(kSessionIdVariable);
    } else {
      // The last argument, 1, replaces an existing value; with 0 the first row's value would stay.
      setenv(kSessionIdVariable, c.sessionId, 1);
    }
    auto [principal, err] = handler->UsernamePasswordScheme(c.user, c.password);
    if (c.accepted) {
      // Stops the test on an error, before principal is dereferenced below.
      ASSERT_FALSE(err) << c.password;
      EXPECT_EQ(principal->UserName(), c.user);
      EXPECT_TRUE(principal->GroupNames().empty());
    } else {
      ASSERT_TRUE(err) << c.password;
      EXPECT_EQ(principal, nullptr);
      EXPECT_EQ(err.Text(), "unauthenticated for BasicAuth");
      EXPECT_EQ(base::openapi::server::StatusOf(err), 401);
    }
  }
  // The environment belongs to the whole process, so the variable is removed for tests that run
  // later.
  unsetenv(kSessionIdVariable);
}

}  // namespace
}  // namespace peldor::oaprestserver::auth
