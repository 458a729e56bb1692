/*
 * Checks the helpers that the REST handlers share: the error bodies, the dotted type filters of a
 * query and the query parser. Describe and Filters flatten a result into one text, so a case is a
 * plain comparison and a failure shows the whole value. The filter tests also fix which failures
 * leave a log record, which they read through a capture of the package's loggers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handlers/error_bodies.h"
#include "handlers/logger.h"
#include "handlers/params_by_prefix.h"
#include "handlers/request_test_util.h"
#include "plogger/log_capture.h"
#include "rest/models/model.h"
#include "testing/log_lines.h"

namespace peldor::handlers {
namespace {

using testutil::RequestFor;

// An absent code shows as -1 and an absent message as <absent>, so neither can pass for a value
// that was set.
std::string Describe(const rest::models::Error& body) {
  return std::to_string(body.Code.value_or(-1)) + " " + body.Message.value_or("<absent>");
}

TEST(ErrorBodiesTest, CodeIsTheStatus) {
  const base::Error err = base::Error::New("store down");
  EXPECT_EQ(Describe(modelsErrorServer(err)), "500 store down");
  EXPECT_EQ(Describe(modelsErrorConflict(err)), "409 store down");
  EXPECT_EQ(Describe(modelsErrorNotFound()), "404 Object not found");
  EXPECT_FALSE(rest::models::Validate(modelsErrorNotFound()));
}

// The filters as "<type,id value,scheme>" texts, or the error's text.
std::string Filters(const std::string& target) {
  auto [filters, err] = parseParamsByPrefix(RequestFor(target), kTypeParamPrefix);
  if (err) return "error: " + err.Text();
  std::string out;
  // Joined in the order returned, so a case also fixes the order of the filters; no filters give
  // an empty text.
  for (const pcommon::RsrcId& f : filters) out += f.String();
  return out;
}

TEST(ParseParamsByPrefixTest, FiltersFromDottedKeys) {
  const std::string format = "error: " + std::string(kExpectedQueryFormat);
  // A key splits at its dots into prefix, id and an optional scheme: type.VM.moid=vm-1 gives
  // <VM,vm-1,moid>, and without a third part the scheme stays empty. Keys without a dot, such as
  // types or cid, are passed over, while a dotted key with another prefix, a fourth part or an
  // empty id or value fails the whole query, even beside a good filter. Values are decoded, so
  // host%2D1+a becomes "host-1 a".
  const struct {
    std::string target;
    std::string want;
  } cases[] = {
      {"/stats/rsrc-addrs?type.VM.moid=vm-1&type.VM.moid=vm-2", "<VM,vm-1,moid><VM,vm-2,moid>"},
      {"/stats/rsrc-addrs?type.VM.moid=vm-2&types=VM&type.VM.moid=vm-1",
       "<VM,vm-2,moid><VM,vm-1,moid>"},
      {"/stats/rsrc-addrs?type.VM.=vm-1", "<VM,vm-1,>"},
      {"/stats/rsrc-addrs?type.HOST=host%2D1+a", "<HOST,host-1 a,>"},
      {"/stats/rsrc-addrs?types=VM,HOST&cid=c&start=0", ""},
      {"/stats/rsrc-addrs", ""},
      {"/stats/rsrc-addrs?type.=x", format},
      {"/stats/rsrc-addrs?type.VM=", format},
      {"/stats/rsrc-addrs?type.VM=a&type.VM", format},
      {"/stats/rsrc-addrs?type.VM.moid.x=1", format},
      {"/stats/rsrc-addrs?a.b=1", format},
      {"/stats/rsrc-addrs?Type.VM=1", format},
      {"/stats/rsrc-addrs?type.VM=a;type.HOST=b", "error: invalid semicolon separator in query"},
      {"/stats/rsrc-addrs?type.VM=%zz", "error: invalid URL escape \"%zz\""},
      {"/stats/a%zz?type.VM=1",
       "error: parse \"/stats/a%zz?type.VM=1\": invalid URL escape \"%zz\""},
      {"", "error: parse \"\": empty url"},
      {"stats?type.VM=1", "error: parse \"stats?type.VM=1\": invalid URI for request"},
      {"http://127.0.0.1/stats?type.VM=1", "<VM,1,>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Filters(c.target), c.want) << c.target;
}

TEST(ParseParamsByPrefixTest, QueriesThatDoNotParseAreLogged) {
  for (const std::string target : {"/stats/data?a=1;b=2", "/stats/data?x=%zz"}) {
    // A new capture for each target, so the record found below belongs to this query.
    plogger::LogCapture log(Loggers());
    auto [filters, err] = parseParamsByPrefix(RequestFor(target), kTypeParamPrefix);
    EXPECT_TRUE(err) << target;
    EXPECT_TRUE(filters.empty()) << target;
    const std::string line = testing::LineOf(log.Text(), "GetKeyValuesFromRequest returned error.");
    EXPECT_NE(line.find("\"error\": \"invalid "), std::string::npos) << log.Text();
  }
  // A query that parses but holds a malformed filter is only returned as an error; nothing is
  // logged for it.
  plogger::LogCapture log(Loggers());
  EXPECT_TRUE(parseParamsByPrefix(RequestFor("/stats/data?type.VM="), kTypeParamPrefix).err);
  EXPECT_EQ(log.Text(), "");
}

// Repeated keys gather their values in query order, and start= keeps one empty value instead of
// vanishing.
TEST(GetKeyValuesFromRequestTest, QueryValuesInOrder) {
  auto [values, err] = getKeyValuesFromRequest("/stats/data?types=VM&types=HOST&start=&cid=a+b");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(values, (base::http::QueryValues{
                        {"types", {"VM", "HOST"}}, {"start", {""}}, {"cid", {"a b"}}}));
  // The control byte is refused, and the error shows it escaped as \x01 rather than raw.
  EXPECT_EQ(getKeyValuesFromRequest("/stats/data\x01?a=1").err.Text(),
            "parse \"/stats/data\\x01?a=1\": net/url: invalid control character in URL");
}

}  // namespace
}  // namespace peldor::handlers
