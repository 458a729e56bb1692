/*
 * Checks which request headers end up as context properties, under which key, and which value
 * wins. The parameterised test starts from given application properties, copies the headers and
 * compares the complete property set, so a stray entry fails too. The session header has its own
 * test, since it writes to the security context instead.
 */
#include "dwixruntime/protocol/server/copy_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwixruntime/core/security_context.h"

namespace peldor::dwixruntime::protocol::server {
namespace {

struct HeaderCase {
  // A list rather than a map, so that order and repeated names reach the request as written.
  std::vector<std::pair<std::string, std::string>> headers;
  core::WireData appCtx;  // what "ctx" gave before the headers
  core::WireData want;
};

// Cases print as their first header, so test names stay stable.
void PrintTo(const HeaderCase& c, std::ostream* os) {
  if (!c.headers.empty()) *os << c.headers[0].first;
}

class CopyHeadersTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(CopyHeadersTest, SetsApplicationContextEntries) {
  const HeaderCase& c = GetParam();
  base::http::Request request;
  for (const auto& [name, value] : c.headers) request.header.Add(name, value);
  auto ctx = core::NewExecutionContext(core::NewApplicationContext(c.appCtx),
                                       core::NewSecurityContextImpl());
  CopyHeadersToContexts(*ctx, request);
  EXPECT_EQ(ctx->ApplicationContext()->GetAllProperties(), c.want);
  // None of the table's headers may touch the security context, which starts out empty.
  EXPECT_TRUE(ctx->SecurityContext()->GetAllProperties().empty());
}

// The cases cover a prefix before the marker, respelled keys, a second marker, a header replacing
// an earlier entry, and a repeated name whose first value "red" stays. With both user agent
// headers "ua/1" wins although the marked one comes later; alone, the marked one counts.
INSTANTIATE_TEST_SUITE_P(
    Headers, CopyHeadersTest,
    testing::Values(
        HeaderCase{{{"X-Dwix-Ctx-ActId", "5"}}, {}, {{"actId", "5"}}},
        HeaderCase{{{"Dwix-Ctx-Color", "red"}}, {}, {{"color", "red"}}},
        HeaderCase{{{"Dwix-Ctx-OPID", "o"}}, {}, {{"opId", "o"}}},
        HeaderCase{{{"dwix-ctx-$showunreleasedapis", "1"}, {"dwix-ctx-activationid", "a"}},
                   {},
                   {{"$showUnreleasedAPIs", "1"}, {"ActivationId", "a"}}},
        HeaderCase{{{"dwix-ctx-a-dwix-ctx-b", "v"}}, {}, {{"a-", "v"}}},
        HeaderCase{{{"Accept-Language", "fr"}}, {}, {{"accept-language", "fr"}}},
        HeaderCase{{{"Dwix-Ctx-Color", "red"}},
                   {{"color", "blue"}, {"x", "y"}},
                   {{"color", "red"}, {"x", "y"}}},
        HeaderCase{
            {{"Dwix-Ctx-Color", "red"}, {"dwix-ctx-color", "green"}}, {}, {{"color", "red"}}},
        HeaderCase{{{"User-Agent", "ua/1"}, {"dwix-ctx-$useragent", "other"}},
                   {},
                   {{"$userAgent", "ua/1"}}},
        HeaderCase{{{"dwix-ctx-$useragent", "other"}}, {}, {{"$userAgent", "other"}}},
        HeaderCase{{{"Content-Type", "application/json"}, {"Dwix-Service", "s"}}, {}, {}}));

TEST(CopyHeadersTest, SessionHeaderSetsTheSessionScheme) {
  base::http::Request request;
  request.header.Add("Tuvora-Api-Session-Id", "s1");
  // Starts without a security context, so the copy has to create one.
  auto ctx = core::NewExecutionContext(core::NewApplicationContext(), nullptr);
  CopyHeadersToContexts(*ctx, request);
  ASSERT_NE(ctx->SecurityContext(), nullptr);
  EXPECT_EQ(core::PropertyText(ctx->SecurityContext()->Property("sessionId")), "s1");
  EXPECT_EQ(core::PropertyText(ctx->SecurityContext()->Property("schemeId")),
            "com.tuvora.dwix.std.security.session_id");
  // The session id must not show up among the application properties as well.
  EXPECT_TRUE(ctx->ApplicationContext()->GetAllProperties().empty());
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::server
