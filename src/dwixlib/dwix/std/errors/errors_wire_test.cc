/*
 * Checks the exact text in which error records leave through the message encoder. Each case fills
 * a record, converts it with GetDataValue_ and encodes the resulting value. Unlike the plain JSON
 * form, this one keeps type names and spells out unset optionals.
 */
#include <gtest/gtest.h>

#include <string>

#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"

namespace peldor::dwixlib::dwix::std_::errors {
namespace {

namespace msg = dwixruntime::protocol::server::rpc::msg;

// Leaves Params and Localized unset, so the expected texts show both as {"OPTIONAL":null}.
LocalizableMessage OneMessage() {
  LocalizableMessage m;
  m.Id = "m.x";
  m.DefaultMessage = "X";
  m.Args = {{"a"}};
  return m;
}

TEST(StdErrorsWireTest, RecordsTravelAsTheirErrorValues) {
  ResourceBusy busy;
  busy.Messages = {OneMessage()};
  busy.ErrorType = ErrorTypeEnum("RESOURCE_BUSY");
  auto [value, errs] = busy.GetDataValue_();
  ASSERT_TRUE(errs.empty());
  auto [text, err] = msg::dispatcher(value, false);
  ASSERT_FALSE(err) << err.Text();
  // Data was never set but still appears, as {"OPTIONAL":null}; a set optional wraps its value, as
  // in {"OPTIONAL":"RESOURCE_BUSY"}.
  EXPECT_EQ(text,
            R"({"ERROR":{"com.tuvora.dwix.std.errors.resource_busy":{"data":{"OPTIONAL":null},)"
            R"("error_type":{"OPTIONAL":"RESOURCE_BUSY"},"messages":[{"STRUCTURE":{)"
            R"("com.tuvora.dwix.std.localizable_message":{"args":["a"],"default_message":"X",)"
            R"("id":"m.x","localized":{"OPTIONAL":null},"params":{"OPTIONAL":null}}}}]}}})");

  // The kind with an extra field: "challenge" appears beside the common three, wrapped as an
  // optional too.
  Unauthenticated unauthenticated;
  unauthenticated.Messages = {OneMessage()};
  unauthenticated.ErrorType = ErrorTypeEnum("UNAUTHENTICATED");
  unauthenticated.Challenge = "Negotiate";
  auto [withChallenge, cerrs] = unauthenticated.GetDataValue_();
  ASSERT_TRUE(cerrs.empty());
  auto [ctext, cerr] = msg::dispatcher(withChallenge, false);
  ASSERT_FALSE(cerr) << cerr.Text();
  EXPECT_EQ(ctext,
            R"({"ERROR":{"com.tuvora.dwix.std.errors.unauthenticated":{)"
            R"("challenge":{"OPTIONAL":"Negotiate"},"data":{"OPTIONAL":null},)"
            R"("error_type":{"OPTIONAL":"UNAUTHENTICATED"},"messages":[{"STRUCTURE":{)"
            R"("com.tuvora.dwix.std.localizable_message":{"args":["a"],"default_message":"X",)"
            R"("id":"m.x","localized":{"OPTIONAL":null},"params":{"OPTIONAL":null}}}}]}}})");
}

}  // namespace
}  // namespace peldor::dwixlib::dwix::std_::errors
