/*
 * Pins down the text of a StatsProviderError, its trip through base::Error, and how the id tests
 * classify it. Most checks are table-driven: each row holds an error and the answers expected for
 * it. Foreign, missing and wrapped errors are included, because callers pass in whatever a
 * provider call returned.
 */
#include "statsprovider/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace peldor::statsprovider {
namespace {

// The rows are brace-initialized in the field order of Message: text, arguments, ID. So {"bad",
// {"1"}, "x.y"} has the ID "x.y", although Error() prints the ID first.
StatsProviderError WithMessages(std::vector<Message> messages) {
  StatsProviderError e;
  e.Messages = std::move(messages);
  return e;
}

TEST(StatsProviderError, Text) {
  struct Case {
    StatsProviderError error;
    std::string text;
  };
  StatsProviderError coded;
  coded.OpID = "op9";
  coded.ErrorCode = "Host Not Found";
  coded.ErrMsg = "h1";
  // Has both messages and an ErrorCode; the expected ":m-t-[a]" shows that the messages hide the
  // code and ErrMsg in the text.
  StatsProviderError messagesWin = WithMessages({{"t", {"a"}, "m"}});
  messagesWin.ErrorCode = "ServiceNotAvailable";
  messagesWin.ErrMsg = "z";
  StatsProviderError typed;
  typed.ErrorType = "NOT_FOUND";
  StatsProviderError one = WithMessages({{"bad", {"1", "2", "3"}, "x.y"}});
  one.OpID = "q7";
  StatsProviderError two = WithMessages({{"bad", {"1", "2", "3"}, "x.y"}, {"none", {}, "n"}});
  const Case cases[] = {
      {one, "q7:x.y-bad-[1 2 3]"},
      {two, ":x.y-bad-[1 2 3], n-none-[]"},
      {coded, "op9:Host Not Found:h1"},
      {messagesWin, ":m-t-[a]"},
      {typed, ":NOT_FOUND"},
      {StatsProviderError{}, ":"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.Error(), c.text);
    EXPECT_EQ(c.error.String(), c.text);
    // The round trip must keep both the text and an equal record as payload, since callers
    // classify by the payload.
    base::Error err = ToError(c.error);
    EXPECT_EQ(err.Text(), c.text);
    ASSERT_NE(err.As<StatsProviderError>(), nullptr);
    EXPECT_EQ(*err.As<StatsProviderError>(), c.error);
  }
}

TEST(StatsProviderError, Classification) {
  StatsProviderError otherError;
  otherError.ErrorCode = "OtherError";
  StatsProviderError unauthorized = WithMessages({{"", {}, std::string(DwixUnauthorized)}});
  StatsProviderError queryNotFound = WithMessages({{"", {}, std::string(QueryNotFound)}});
  StatsProviderError tokenContext = WithMessages({{"", {}, std::string(QbxTokenContext)}});
  StatsProviderError typeUnauthorized;
  typeUnauthorized.ErrorType = "UNAUTHORIZED";
  StatsProviderError typeInState;
  typeInState.ErrorType = "ALREADY_IN_DESIRED_STATE";

  struct Case {
    const char* name;
    base::Error err;
    std::string id;
    bool api;
    bool systemic;
    bool anySystemic;
  };
  // Columns after the id: IsAPIError, IsSystemicError, IsAnySystemicError. The first two depend on
  // the id asked for, the last does not. Thus the QueryNotFound message passes both id tests and
  // still isn't systemic, while a bare ErrorCode fails IsAPIError. The "wrapped" row requires the
  // payload to be found through base::Error::Wrap.
  const Case cases[] = {
      {"foreign error", base::Error::New("Error: Not implemented"), "Error: Not implemented", false,
       false, false},
      {"foreign error, systemic id", base::Error::New("OtherError"), "OtherError", false, false,
       false},
      {"error code", ToError(otherError), "OtherError", false, true, true},
      {"systemic message id", ToError(unauthorized), std::string(DwixUnauthorized), true, true,
       true},
      {"API message id", ToError(queryNotFound), std::string(QueryNotFound), true, true, false},
      {"token context", ToError(tokenContext), std::string(QbxTokenContext), true, true, false},
      {"error type UNAUTHORIZED", ToError(typeUnauthorized), "UNAUTHORIZED", true, true, false},
      {"error type ALREADY_IN_DESIRED_STATE", ToError(typeInState), "ALREADY_IN_DESIRED_STATE",
       true, true, false},
      {"another id", ToError(queryNotFound), "NOT_FOUND", false, false, false},
      {"no error", base::Error(), "OtherError", false, false, false},
      {"wrapped", base::Error::Wrap(ToError(otherError), "pool: OtherError"), "OtherError", false,
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsAPIError(c.err, c.id), c.api);
    EXPECT_EQ(IsSystemicError(c.err, c.id), c.systemic);
    EXPECT_EQ(IsAnySystemicError(c.err), c.anySystemic);
  }
}

TEST(StatsProviderError, TheSystemicSet) {
  for (std::string_view id : {HttpTransportLayerError, ServiceNotAvailable, DwixUnauthenticated,
                              DwixUnauthorized, DwixUnableToAllocateResource, OtherError,
                              TimeOutCancelledContext, HostNotFound, InvalidURL}) {
    EXPECT_TRUE(IsSystemicErrorID(id)) << id;
    // The same id must also count when it arrives as a message ID with an empty ErrorCode.
    EXPECT_TRUE(IsAnySystemicError(ToError(WithMessages({{"", {}, std::string(id)}})))) << id;
  }
  // The empty id is listed because a message may have no ID, and such a message must not make a
  // failure systemic.
  for (std::string_view id :
       {QbxTokenContext, Unauthorized, AlreadyExists, QueryNotFound, NotFound,
        AlreadyInDesiredState, std::string_view("Invalid Response"), std::string_view("")}) {
    EXPECT_FALSE(IsSystemicErrorID(id)) << id;
  }
}

TEST(StatsProviderError, APIErrorData) {
  // Two messages share the ID "wanted"; the first one's arguments {"x", "y"} are expected, not
  // {"z"} or a merged list.
  StatsProviderError e =
      WithMessages({{"a", {"1"}, "other"}, {"b", {"x", "y"}, "wanted"}, {"c", {"z"}, "wanted"}});
  const std::vector<std::string>* data = e.APIErrorData("wanted");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(*data, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(e.APIErrorData("missing"), nullptr);

  // A message without arguments gives a pointer to an empty list, which callers can tell from
  // null, "no such message".
  StatsProviderError noArgs = WithMessages({{"a", {}, "wanted"}});
  ASSERT_NE(noArgs.APIErrorData("wanted"), nullptr);
  EXPECT_TRUE(noArgs.APIErrorData("wanted")->empty());

  // The messages are still there, but a set ErrorCode makes the lookup answer null.
  e.ErrorCode = "OtherError";
  EXPECT_EQ(e.APIErrorData("wanted"), nullptr);
}

}  // namespace
}  // namespace peldor::statsprovider
