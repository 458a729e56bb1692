#include "handlers/session.h"

#include <charconv>
#include <limits>
#include <string>
#include <tuple>
#include <utility>

#include "base/signedcookie/store.h"
#include "handlers/logger.h"
#include "plogger/field.h"

namespace peldor::handlers {
namespace {

constexpr int64_t kSessionMaxAgeSeconds = 2'592'000;  // 30 days

// Made on first use; its signing key too, when the first request is counted.
const base::signedcookie::Store& sessionStore() {
  static const base::signedcookie::Store store(base::signedcookie::Options{
      .path = "/", .max_age_seconds = kSessionMaxAgeSeconds, .clock = &base::SystemClock()});
  return store;
}

// The count after this request: one more than the session holds, or 1 when it holds none.
int64_t timesSeen(const base::signedcookie::Values& values) {
  const auto it = values.find(std::string(kTimesSeenKey));
  if (it == values.end()) return 1;
  const std::string& text = it->second;
  int64_t seen = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seen);
  if (ec != std::errc() || end != text.data() + text.size()) return 1;
  return seen < std::numeric_limits<int64_t>::max() ? seen + 1 : seen;
}

}  // namespace

base::http::Handler SessionHandler(base::http::Handler next) {
  return [next = std::move(next)](const base::Context& ctx, const base::http::Request& request,
                                  base::http::ResponseWriter& w) {
    // A cookie that cannot be read counts as no cookie: the session starts again.
    base::signedcookie::Session session =
        sessionStore().Get(request.header, kSessionCookieName).value;
    const int64_t seen = timesSeen(session.values);
    session.values[std::string(kTimesSeenKey)] = std::to_string(seen);
    Loggers().Logger().Debug("Number of times we have seen this session",
                             plogger::Int(std::string(kTimesSeenKey), seen));
    // Without a cookie the request is still served; the next one starts a new session.
    std::ignore = sessionStore().Save(w.header(), session);
    next(ctx, request, w);
  };
}

}  // namespace peldor::handlers
