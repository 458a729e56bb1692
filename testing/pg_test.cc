// Which test cluster a test takes: the one CTest gave it, or the single one of scripts/pg.sh env
// when the program runs on its own.
#include "testing/pg.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/scoped_env.h"

namespace peldor::testing {
namespace {

struct clusterCase {
  const char* why;
  std::optional<std::string> given;  // CTEST_RESOURCE_GROUP_0_POSTGRES
  std::string connString;            // "" for none
  std::string dir;
};

TEST(TestPgCluster, IsTheOneCTestGaveOrTheSingleOne) {
  const clusterCase cases[] = {
      {"outside CTest", std::nullopt,
       "host=127.0.0.1 port=5000 user=tester dbname=postgres sslmode=disable", "/b/pg"},
      {"the first", "id:0,slots:1",
       "host=127.0.0.1 port=6000 user=tester dbname=postgres sslmode=disable", "/b/pg"},
      {"the third", "id:2,slots:1",
       "host=127.0.0.1 port=6002 user=tester dbname=postgres sslmode=disable", "/b/pg-3"},
      {"the last, an id alone", "id:3",
       "host=127.0.0.1 port=6003 user=tester dbname=postgres sslmode=disable", "/b/pg-4"},
      // Never another test's cluster: none at all, which fails the test under CI.
      {"one that was not started", "id:4,slots:1", "", ""},
      {"an id that is no number", "id:x,slots:1", "", ""},
      {"no id", "slots:1", "", ""},
  };
  ScopedEnv host("PELDOR_TEST_PGHOST", "127.0.0.1");
  ScopedEnv user("PELDOR_TEST_PGUSER", "tester");
  ScopedEnv port("PELDOR_TEST_PGPORT", "5000");
  ScopedEnv dir("PELDOR_PG_DIR", "/b/pg");
  ScopedEnv ports("PELDOR_TEST_PGPORTS", "6000,6001,6002,6003");
  ScopedEnv dirs("PELDOR_TEST_PGDIRS", "/b/pg:/b/pg-2:/b/pg-3:/b/pg-4");
  for (const clusterCase& c : cases) {
    ScopedEnv given("CTEST_RESOURCE_GROUP_0_POSTGRES", c.given);
    EXPECT_EQ(TestPgConnString(), c.connString) << c.why;
    EXPECT_EQ(TestPgDir(), c.dir) << c.why;
  }
}

TEST(TestPgCluster, NoneWithoutTheSettingsOfScriptsPgSh) {
  ScopedEnv host("PELDOR_TEST_PGHOST", std::nullopt);
  ScopedEnv given("CTEST_RESOURCE_GROUP_0_POSTGRES", std::nullopt);
  EXPECT_EQ(TestPgConnString(), "");
  ScopedEnv ports("PELDOR_TEST_PGPORTS", std::nullopt);
  ScopedEnv first("CTEST_RESOURCE_GROUP_0_POSTGRES", "id:0,slots:1");
  ScopedEnv hostAgain("PELDOR_TEST_PGHOST", "127.0.0.1");
  EXPECT_EQ(TestPgConnString(), "") << "CTest gave a cluster but test.sh listed none";
}

}  // namespace
}  // namespace peldor::testing
