/*
 * Has a store write a cookie, sends that cookie back in a made-up request and checks the session
 * that comes out. SaveCookie, Pair and Read form that path: the "Set-Cookie" field, its name=value
 * part, then Get on a "Cookie" field. The tests that check dates or ages give the store a
 * FakeClock, declared before the store because the store keeps only a pointer to it. The others
 * run on the default system clock.
 */
#include "base/signedcookie/store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace peldor::base::signedcookie {
namespace {

// Thirty days in seconds, 30 * 24 * 3600, written out apart from the default of
// Options::max_age_seconds: changing that default means changing this too.
constexpr std::int64_t kMonth = 2'592'000;

// The "Set-Cookie" field `store` writes for `values`.
std::string SaveCookie(const Store& store, std::string_view name, const Values& values) {
  http::Header response;
  EXPECT_FALSE(store.Save(response, Session{.name = std::string(name), .values = values}));
  return response.Get("Set-Cookie");
}

// The name=value pair of a "Set-Cookie" field, ready to send back in "Cookie".
std::string Pair(const std::string& setCookie) { return setCookie.substr(0, setCookie.find(';')); }

Result<Session> Read(const Store& store, std::string_view name, const std::string& cookieField) {
  http::Header request;
  request.Add("Cookie", cookieField);
  return store.Get(request, name);
}

TEST(SignedCookieStoreTest, SavedValuesComeBack) {
  FakeClock clock;
  const Store store(Options{.clock = &clock});
  const Values values = {{"times-seen", "3"}, {"odd name&=", "a b;%\"\xc3\xa9+"}, {"empty", ""}};
  const std::string setCookie = SaveCookie(store, "s", values);
  // 2024-05-01T12:34:56Z plus thirty days.
  EXPECT_TRUE(setCookie.ends_with("; Path=/; Expires=Fri, 31 May 2024 12:34:56 GMT; Max-Age=" +
                                  std::to_string(kMonth)))
      << setCookie;
  // The pair has to be read alone, between other cookies and in quotes. In the second field
  // another "s" follows, so the first of that name must win. In the third, replace(2, 0, ...) puts
  // the opening quote right after "s=".
  for (const std::string& field : {Pair(setCookie), "other=1; " + Pair(setCookie) + "; s=second",
                                   "  " + Pair(setCookie).replace(2, 0, "\"") + "\""}) {
    auto [session, err] = Read(store, "s", field);
    EXPECT_FALSE(err) << field << ": " << err.Text();
    EXPECT_FALSE(session.is_new) << field;
    EXPECT_EQ(session.name, "s");
    EXPECT_EQ(session.values, values) << field;
  }
}

TEST(SignedCookieStoreTest, NoCookieIsANewSessionWithoutError) {
  const Store store;
  http::Header request;
  request.Add("Cookie", "other=1");
  auto [session, err] = store.Get(request, "s");
  EXPECT_FALSE(err);
  EXPECT_TRUE(session.is_new);
  EXPECT_TRUE(session.values.empty());
  EXPECT_TRUE(store.Get(http::Header(), "s").value.is_new);
}

TEST(SignedCookieStoreTest, CookiesItDidNotWriteAreNewSessions) {
  const Store store;
  // Makes a key of its own, as a restarted process would, so it must refuse what `store` signed.
  const Store restarted;
  const std::string pair = Pair(SaveCookie(store, "s", {{"n", "1"}}));
  const std::string value = pair.substr(2);
  std::string flipped = value;
  // Picks a letter that differs from the present one whatever that is, so the encoded values no
  // longer match their signature.
  flipped[0] = flipped[0] == 'A' ? 'B' : 'A';
  const struct {
    std::string what;
    const Store* reader;
    std::string name;
    std::string field;
  } cases[] = {
      {"another store's key", &restarted, "s", pair},
      {"values changed", &store, "s", "s=" + flipped},
      {"signature cut", &store, "s", pair.substr(0, pair.size() - 1)},
      {"moved to another name", &store, "t", "t=" + value},
      {"no signature", &store, "s", "s=bj0x"},
      {"too long", &store, "s", "s=" + std::string(5000, 'a')},
  };
  for (const auto& c : cases) {
    auto [session, err] = Read(*c.reader, c.name, c.field);
    EXPECT_TRUE(err) << c.what;
    EXPECT_TRUE(session.is_new) << c.what;
    EXPECT_TRUE(session.values.empty()) << c.what;
  }
}

TEST(SignedCookieStoreTest, ACookieOlderThanItsMaximumAgeIsNotRead) {
  FakeClock clock;
  const Store store(Options{.clock = &clock});
  const std::string pair = Pair(SaveCookie(store, "s", {{"n", "1"}}));
  // An age equal to the maximum is still read; one second more, 2,592,001, is expired.
  clock.Advance(std::chrono::seconds(kMonth));
  EXPECT_FALSE(Read(store, "s", pair).value.is_new);
  clock.Advance(std::chrono::seconds(1));
  auto [session, err] = Read(store, "s", pair);
  EXPECT_TRUE(session.is_new);
  EXPECT_EQ(err.Text(), "signed cookie: expired");
}

}  // namespace
}  // namespace peldor::base::signedcookie
