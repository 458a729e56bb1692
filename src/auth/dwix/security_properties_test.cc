/*
 * Exercises the reading of a call's scheme and token expiry from a security context, and the
 * contents of a handler's refusal. Scheme matching runs as a table over wire values and
 * framework-stored text. The expiry is read from one context in three successive states, and the
 * refusals are unpacked down to message id, default text and parameters.
 */
#include "auth/dwix/security_properties.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/json/value.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/security/scheme_ids.h"
#include "testing/source_root.h"

namespace peldor::auth::dwix {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
using base::json::Value;
using dwixruntime::core::WireProperty;

// Holds the text as a plain std::string under its reflected type, the second form besides a
// wrapped JSON value in which claimsScheme must recognise a scheme.
base::reflect::Any FrameworkText(std::string text) {
  base::reflect::Any property;
  property.Set(base::reflect::TypeOf<std::string>(),
               std::make_shared<std::string>(std::move(text)));
  return property;
}

TEST(ClaimsSchemeTest, OnlyTheExactTextNamesTheScheme) {
  const std::string_view scheme = dwixruntime::security::SAML_BEARER_SCHEME_ID;
  struct Case {
    const char* name;
    std::optional<base::reflect::Any> property;
    bool claims;
  };
  // The near misses differ from the scheme in one respect: "prefix" drops its last character,
  // "longer" adds a space, and "embedded nul" adds a zero byte that a comparison stopping at the
  // terminator would overlook.
  const Case cases[] = {
      {"wire text", WireProperty(Value::String(std::string(scheme))), true},
      {"framework text", FrameworkText(std::string(scheme)), true},
      {"missing", std::nullopt, false},
      {"prefix", WireProperty(Value::String(std::string(scheme.substr(0, scheme.size() - 1)))),
       false},
      {"longer", WireProperty(Value::String(std::string(scheme) + " ")), false},
      {"other case", WireProperty(Value::String("COM.TUVORA.DWIX.STD.SECURITY.SAML_BEARER_TOKEN")),
       false},
      {"embedded nul", WireProperty(Value::String(std::string(scheme) + std::string(1, '\0'))),
       false},
      {"number", WireProperty(Value::Number("1")), false},
      {"list", WireProperty(Value::Array({Value::String(std::string(scheme))})), false},
  };
  for (const Case& c : cases) {
    // A fresh context per row keeps the scheme of one row from showing up in the "missing" one.
    dwixruntime::core::SecurityContextImpl sc;
    if (c.property) sc.SetProperty("schemeId", *c.property);
    EXPECT_EQ(claimsScheme(sc, scheme), c.claims) << c.name;
  }
}

TEST(TokenExpirationTimeTest, OnlyWhatAHandlerStoredCounts) {
  dwixruntime::core::SecurityContextImpl sc;
  EXPECT_FALSE(tokenExpirationTime(sc));
  // The wire number is the same instant that is stored below, so only where the value came from
  // can make the two reads differ.
  sc.SetProperty(std::string(kTokenExpirationTimeKey), WireProperty(Value::Number("1700000000")));
  EXPECT_FALSE(tokenExpirationTime(sc));
  setTokenExpirationTime(sc, base::FromUnix(1700000000));
  EXPECT_EQ(tokenExpirationTime(sc), base::FromUnix(1700000000));
}

TEST(HandlerRefusalTest, IsUnauthenticatedWithTheMessageAndItsArgument) {
  // The working directory is process-wide state; it is set before InitLocalizer, and both come
  // before the first refusal, whose default text is compared below.
  std::filesystem::current_path(peldor::testing::SourceRoot());
  peldor::dwix::common::InitLocalizer("");
  auto sc = dwixruntime::core::NewSecurityContextImpl();
  base::Error err = handlerRefusal(sc, kMsgMissingProperty,
                                   peldor::dwix::common::MessageArgs{{"property", "samlToken"}});
  EXPECT_EQ(err.Text(), "com.tuvora.dwix.std.errors.unauthenticated");
  const auto* record = errors::AsStdError<errors::Unauthenticated>(err);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->Messages->size(), 1u);
  const auto& message = record->Messages->front();
  EXPECT_EQ(message.Id, kMsgMissingProperty);
  EXPECT_EQ(message.DefaultMessage, "The security context lacks the property samlToken.");
  EXPECT_EQ(message.Params->at("property").S, "samlToken");

  // A refusal raised without arguments carries no Params at all, rather than an empty map.
  const base::Error plainErr = handlerRefusal(sc, kMsgSamlAuthenticationFailed);
  const auto* plain = errors::AsStdError<errors::Unauthenticated>(plainErr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Messages->front().DefaultMessage, "Authentication with the SAML token failed.");
  EXPECT_FALSE(plain->Messages->front().Params);
}

}  // namespace
}  // namespace peldor::auth::dwix
