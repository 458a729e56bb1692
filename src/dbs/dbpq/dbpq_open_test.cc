// Opening a handle on connection strings that fail before any statement runs: nothing the
// client says about a string may carry its password into an error or the log.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors/panic.h"
#include "base/sync/context.h"
#include "base/sync/timer.h"
#include "dbs/dbpq/conn_str.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/dbpq_error.h"
#include "dbs/records/log_capture_test_util.h"
#include "testing/mute_pg_server.h"
#include "testing/silent_listener.h"

namespace peldor::dbs {
namespace {

using namespace std::chrono_literals;

// A PostgreSQL that accepts TCP and never answers.
class silentServer {
 public:
  std::string ConnStr(const std::string& more) const {
    return "host=127.0.0.1 port=" + std::to_string(listener_.port()) +
           " user=u password=Sekr3tPw dbname=d sslmode=disable " + more;
  }

 private:
  peldor::testing::SilentListener listener_;
};

// Opens a handle whose validator reads the revision "1" without a statement: what is tested is
// the open's own steps.
dbpqOpened openUnvalidated(const std::string& connStr,
                           const dbpqName& name = {"CoreDB", "postgres-coredb"}) {
  return dbpqOpen(
      connStr, {},
      [](const base::Context&, DbpqOrTx&) {
        return base::Result<std::string>{"1", {}};
      },
      base::SystemClock(), name);
}

struct badConnStr {
  const char* why;
  std::string connStr;
  // Every form of the password that must not show.
  std::vector<std::string> secrets;
  // Whether the string cannot be read at all: the error then says so, and the string is not
  // shown.
  bool unreadable;
};

// Port 1 on the loopback refuses connections, so strings that can be read fail at once.
const badConnStr kBadConnStrs[] = {
    {"URI with a bad % escape",
     "postgresql://u:Sekr%zz3t@127.0.0.1:1/db",
     {"Sekr%zz3t", "Sekr"},
     true},
    {"URI with an unclosed [", "postgresql://u:Sekr3tPw@[::1/db", {"Sekr3tPw"}, true},
    {"URI with an unknown query item",
     "postgresql://u@127.0.0.1:1/db?password=Sekr%33tPw&colour=blue",
     {"Sekr%33tPw", "Sekr3tPw"},
     true},
    {"URI with a %-encoded password, refused",
     "postgresql://u:Sekr%33tPw@127.0.0.1:1/db",
     {"Sekr%33tPw", "Sekr3tPw"},
     false},
    {"URI with a / in the password",
     "postgresql://u:pa/Sekr3tPw@127.0.0.1:1/db",
     {"pa/Sekr3tPw", "Sekr3tPw"},
     true},
    {"URI with an @ in the password",
     "postgresql://u:pa@Sekr3tPw@127.0.0.1:1/db",
     {"pa@Sekr3tPw", "Sekr3tPw"},
     true},
    {"URI with a %-encoded password key",
     "postgresql://127.0.0.1:1/db?pass%77ord=Sekr%33tPw",
     {"Sekr%33tPw", "Sekr3tPw"},
     false},
    {"key=value with an unclosed quote",
     "user=u password='Sekr3t Pw",
     {"Sekr3t Pw", "Sekr3t"},
     true},
    {"key=value with a word without =", "user=u password=Sekr3tPw oops", {"Sekr3tPw"}, true},
    {"key=value with an unknown item", "user=u password=Sekr3tPw colour=blue", {"Sekr3tPw"}, false},
    {"key=value, refused",
     "host=127.0.0.1 port=1 user=u password='Sekr3t\\'Pw' dbname=d",
     {"Sekr3t'Pw", "Sekr3t\\'Pw", "Sekr3t"},
     false},
};

TEST(DbpqOpenTest, NoFormOfThePasswordInAnyErrorOrLogLine) {
  for (const badConnStr& c : kBadConnStrs) {
    SCOPED_TRACE(c.why);
    LogCapture logs;
    std::string what;
    const FailedToOpenPostgresConnection* failed = nullptr;
    base::Error err;
    try {
      openUnvalidated(c.connStr);
      ADD_FAILURE() << "opened";
      continue;
    } catch (const base::Panic& p) {
      what = p.what();
      err = p.Err();
      failed = err.As<FailedToOpenPostgresConnection>();
    }
    ASSERT_NE(failed, nullptr) << what;
    const std::string texts[] = {what, failed->Err.Text(), failed->ConnectionString, logs.Text()};
    for (const std::string& text : texts) {
      for (const std::string& secret : c.secrets) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in: " << text;
      }
    }
    EXPECT_TRUE(failed->Err.Text().starts_with("CoreDB (option --postgres-coredb): "))
        << failed->Err.Text();
    if (c.unreadable) {
      EXPECT_NE(failed->Err.Text().find("connection string"), std::string::npos)
          << failed->Err.Text();
      EXPECT_EQ(failed->ConnectionString, "(connection string not shown: it could not be read)");
    }
    EXPECT_NE(logs.Text().find("Failed to open postgres connection"), std::string::npos);
  }
}

// A failed open's texts: the panic's, the error's, the connection string shown and the log
// lines (without their time), with the open counter's value left out.
std::vector<std::string> failedOpenTexts(const std::string& connStr) {
  LogCapture logs;
  std::vector<std::string> texts;
  try {
    openUnvalidated(connStr);
    ADD_FAILURE() << "opened";
    return texts;
  } catch (const base::Panic& p) {
    texts.push_back(p.what());
    if (const auto* failed = p.Err().As<FailedToOpenPostgresConnection>()) {
      texts.push_back(failed->Err.Text());
      texts.push_back(failed->ConnectionString);
    }
  }
  // The records, without their time; the stack lines that follow an error record name the test's
  // own lines.
  std::istringstream lines(logs.Text());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"Peldor\": \"MVP\"") == std::string::npos) continue;
    line = line.substr(line.find('\t') + 1);
    texts.push_back(std::regex_replace(line, std::regex(R"("cntDbpqOpen": \d+)"), ""));
  }
  return texts;
}

// Each string is opened beside its twin, the same string with another password of the same
// shape: no text may differ, so none holds a piece of the password, however short or common it
// is. Port 1 on the loopback refuses connections.
TEST(DbpqOpenTest, NoPieceOfAPasswordInAnyTextOrLogLine) {
  const struct {
    const char* why;
    std::string connStr;
    std::string twin;
  } cases[] = {
      {"URI with an @ in the password", "postgresql://u:p@ss@127.0.0.1:1/db",
       "postgresql://u:q@zz@127.0.0.1:1/db"},
      {"URI with a / in the password", "postgresql://u:pa/ss@127.0.0.1:1/db",
       "postgresql://u:qb/zz@127.0.0.1:1/db"},
      {"URI, one-letter password", "postgresql://u:e@127.0.0.1:1/db",
       "postgresql://u:q@127.0.0.1:1/db"},
      {"URI, password equal to the user name", "postgresql://peldor:peldor@127.0.0.1:1/db",
       "postgresql://peldor:qqqqqq@127.0.0.1:1/db"},
      {"key=value, one-letter password", "host=127.0.0.1 port=1 user=u password=e dbname=d",
       "host=127.0.0.1 port=1 user=u password=q dbname=d"},
      {"key=value, password equal to the user name",
       "host=127.0.0.1 port=1 user=peldor password=peldor dbname=d",
       "host=127.0.0.1 port=1 user=peldor password=qqqqqq dbname=d"},
      {"key=value, quoted", "host=127.0.0.1 port=1 user=u password='a b\\'c' dbname=d",
       "host=127.0.0.1 port=1 user=u password='x y\\'z' dbname=d"},
      {"key=value, escaped", "host=127.0.0.1 port=1 user=u password=a\\ b dbname=d",
       "host=127.0.0.1 port=1 user=u password=x\\ y dbname=d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<std::string> texts = failedOpenTexts(c.connStr);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts, failedOpenTexts(c.twin));
  }
}

TEST(DbpqOpenTest, AServerThatAnswersTheHandshakeAndThenNothingFailsTheOpenNamingTheStore) {
  peldor::testing::MutePgServer server;
  ASSERT_NE(server.Port(), 0);
  LogCapture logs;
  try {
    openUnvalidated("host=127.0.0.1 port=" + std::to_string(server.Port()) +
                        " user=u dbname=d sslmode=disable connect_timeout=2",
                    {"StateDB", "postgres-sttdb"});
    FAIL() << "opened";
  } catch (const base::Panic& p) {
    const auto* failed = p.Err().As<FailedToOpenPostgresConnection>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->Err.Text(),
              "StateDB (option --postgres-sttdb): no answer from the server within 2s");
  }
  EXPECT_GE(server.Handshakes(), 1);
}

TEST(DbpqOpenTest, TheValidatorIsBoundedToo) {
  peldor::testing::MutePgServer server;
  base::Error seen;
  try {
    dbpqOpen("host=127.0.0.1 port=" + std::to_string(server.Port()) +
                 " user=u dbname=d sslmode=disable connect_timeout=2",
             {},
             [&](const base::Context& ctx, DbpqOrTx&) {
               // Stands for a statement the server never answers.
               base::Sleep(ctx, std::chrono::hours(1));
               return base::Result<std::string>{"", ctx.Err()};
             },
             base::SystemClock(), {"CoreDB", "postgres-coredb"});
    FAIL() << "opened";
  } catch (const base::Panic& p) {
    seen = p.Err();
  }
  EXPECT_TRUE(seen.Is(base::DeadlineExceeded)) << seen.Text();
}

// A server that hangs on cancel requests as well holds nothing up: the statement ends with its
// context.
TEST(DbpqOpenTest, ACancelTheServerNeverTakesHoldsNothingUp) {
  peldor::testing::MutePgServer server(/*hangOnCancel=*/true);
  auto [params, err] = libpqParams("host=127.0.0.1 port=" + std::to_string(server.Port()) +
                                   " user=u dbname=d sslmode=disable");
  ASSERT_FALSE(err) << err.Text();
  Dbpq db("", std::make_unique<connPool>(std::move(params), base::SystemClock()));
  for (int i = 0; i < 2; ++i) {
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 200ms);
    base::Error perr = db.Ping(ctx);
    cancel();
    EXPECT_TRUE(perr.Is(base::DeadlineExceeded)) << perr.Text();
  }
  EXPECT_EQ(db.PoolStats().open, 0);
}

TEST(DbpqOpenTest, AConnectTimeoutThatWaitsForEverIsSaidOnce) {
  LogCapture logs;
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(openUnvalidated("host=127.0.0.1 port=1 dbname=d connect_timeout=0"), base::Panic);
  }
  const std::string log = logs.Text();
  const std::string line = "connect_timeout of 0 or below would wait for ever: 10s is used";
  const size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

TEST(DbpqOpenTest, AServerThatNeverAnswersEndsTheOpenAfterTheConnectTimeout) {
  silentServer server;
  LogCapture logs;
  try {
    openUnvalidated(server.ConnStr("connect_timeout=2"), {"StateDB", "postgres-sttdb"});
    FAIL() << "opened";
  } catch (const base::Panic& p) {
    const auto* failed = p.Err().As<FailedToOpenPostgresConnection>();
    ASSERT_NE(failed, nullptr);
    // The connect's own time-out and the open's have the same length: either may say so.
    const std::string text = failed->Err.Text();
    EXPECT_TRUE(text.starts_with("StateDB (option --postgres-sttdb): ")) << text;
    EXPECT_TRUE(text.ends_with("no answer from the server within 2s")) << text;
    EXPECT_EQ(std::string(p.what()).find("Sekr3tPw"), std::string::npos);
  }
  EXPECT_EQ(logs.Text().find("Sekr3tPw"), std::string::npos);
}

TEST(DbpqOpenTest, ConnectingEndsWithTheContext) {
  silentServer server;
  auto [params, err] = libpqParams(server.ConnStr("connect_timeout=0"));
  ASSERT_FALSE(err) << err.Text();
  Dbpq db("", std::make_unique<connPool>(std::move(params), base::SystemClock()));
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 100ms);
  base::Error perr = db.Ping(ctx);
  cancel();
  EXPECT_TRUE(perr.Is(base::DeadlineExceeded)) << perr.Text();
  EXPECT_EQ(db.PoolStats().open, 0);
}

TEST(DbpqOpenTest, ConnectionsGetATimeoutAndKeepalivesUnlessTheStringSetsThem) {
  auto settings = [](const std::string& connStr) {
    auto [params, err] = libpqParams(connStr);
    EXPECT_FALSE(err) << err.Text();
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : params) {
      if (k == "connect_timeout" || k.starts_with("keepalives")) out[k] = v;
    }
    return out;
  };
  const std::map<std::string, std::string> defaults = {{"connect_timeout", "10"},
                                                       {"keepalives", "1"},
                                                       {"keepalives_count", "3"},
                                                       {"keepalives_idle", "30"},
                                                       {"keepalives_interval", "10"}};
  EXPECT_EQ(settings("dbname=d"), defaults);
  std::map<std::string, std::string> given = defaults;
  given["connect_timeout"] = "3";
  given["keepalives"] = "0";
  EXPECT_EQ(settings("dbname=d connect_timeout=3 keepalives=0"), given);
  EXPECT_EQ(settings("postgresql://h/d?connect_timeout=3&keepalives=0"), given);
}

}  // namespace
}  // namespace peldor::dbs
