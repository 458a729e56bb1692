/*
 * Plays requests through the session handler and checks the count it logs and the cookie it sets.
 * Serve runs one request and returns what came out of it, and TimesSeen and Pair cut the count and
 * the cookie out of that. Passing Pair's result to the next Serve plays a client that keeps its
 * cookie. Serve builds a new handler each time, so a count that goes on was carried by the cookie.
 */
#include "handlers/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handlers/logger.h"
#include "handlers/request_test_util.h"
#include "plogger/log_capture.h"
#include "testing/log_lines.h"

namespace peldor::handlers {
namespace {

using testutil::RecordingWriter;

struct Exchange {
  std::string setCookie;
  std::string log;
  bool nextRan = false;
};

// One request through the session handler, carrying `cookie` in "Cookie" when not empty.
Exchange Serve(const std::string& cookie) {
  Exchange out;
  const base::http::Handler handler = SessionHandler(
      [&out](const base::Context&, const base::http::Request&, base::http::ResponseWriter& w) {
        out.nextRan = true;
        // The cookie is already on the answer when the operation runs.
        EXPECT_TRUE(w.header().Has("Set-Cookie"));
        w.WriteHeader(401);
      });
  base::http::Request request = testutil::RequestFor("/stats/health");
  if (!cookie.empty()) request.header.Add("Cookie", cookie);
  RecordingWriter w;
  // Must stand before the handler runs, or the record with the count would be missed.
  plogger::LogCapture log(Loggers());
  handler(base::Context::Background(), request, w);
  EXPECT_EQ(w.status_, 401);
  out.setCookie = w.header_.Get("Set-Cookie");
  out.log = log.Text();
  return out;
}

// The "times-seen" the request was logged with.
std::string TimesSeen(const Exchange& e) {
  const std::string line = testing::LineOf(e.log, "Number of times we have seen this session");
  EXPECT_NE(line.find("DEBUG"), std::string::npos) << e.log;
  // The searched text is 14 characters long, so the cut starts at the value and stops before the
  // next comma or brace: "times-seen": 2} gives 2. A line without the field gives an empty text,
  // which matches no expected count.
  const size_t at = line.find("\"times-seen\": ");
  return at == std::string::npos ? ""
                                 : line.substr(at + 14, line.find_first_of(",}", at) - at - 14);
}

// Keeps name=value, the part a client sends back, and drops the attributes after the first
// semicolon.
std::string Pair(const std::string& setCookie) { return setCookie.substr(0, setCookie.find(';')); }

TEST(SessionHandlerTest, CountsTheRequestsOfASessionInItsCookie) {
  const Exchange first = Serve("");
  EXPECT_TRUE(first.nextRan);
  EXPECT_EQ(TimesSeen(first), "1");
  EXPECT_TRUE(first.setCookie.starts_with("peldor-session=")) << first.setCookie;
  EXPECT_NE(first.setCookie.find("; Path=/;"), std::string::npos) << first.setCookie;
  // 30 days of 86400 seconds.
  EXPECT_TRUE(first.setCookie.ends_with("; Max-Age=2592000")) << first.setCookie;

  const Exchange second = Serve(Pair(first.setCookie));
  EXPECT_EQ(TimesSeen(second), "2");
  const Exchange third = Serve("theme=dark; " + Pair(second.setCookie));
  EXPECT_EQ(TimesSeen(third), "3");
}

TEST(SessionHandlerTest, AnUnreadableCookieStartsANewSession) {
  // This cookie holds a count of 2, so if an altered form were still accepted the log would say 3,
  // not 1.
  const std::string pair = Pair(Serve(Pair(Serve("").setCookie)).setCookie);
  std::string tampered = pair;
  // Flips the lowest bit of the value's first character, which changes the content but not the
  // length.
  tampered[pair.find('=') + 1] ^= 1;
  for (const std::string& cookie :
       {tampered, pair.substr(0, pair.size() - 2), std::string("peldor-session=garbage"),
        std::string("peldor-session=")}) {
    const Exchange e = Serve(cookie);
    EXPECT_TRUE(e.nextRan) << cookie;
    EXPECT_EQ(TimesSeen(e), "1") << cookie;
    EXPECT_EQ(TimesSeen(Serve(Pair(e.setCookie))), "2") << cookie;
  }
}

}  // namespace
}  // namespace peldor::handlers
