/*
 * Checks the counter and provider listings, the store connection records and the reading and
 * setting of the main logger's level. The listings run against FakeStores, with a log capture
 * where the written lines matter too. The level test works on plogger's process-wide state, so it
 * resets that state before and after its checks, and its cases build on each other.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/http/status_error.h"
#include "handlers/catalogue.h"
#include "handlers/fake_stores_test_util.h"
#include "handlers/logger.h"
#include "handlers/service_config.h"
#include "plogger/log_capture.h"
#include "plogger/loggers.h"
#include "testing/log_lines.h"

namespace peldor::handlers {
namespace {

using testutil::FakeStores;

TEST(ListCountersTest, EveryOfferedCounterWithItsSchema) {
  FakeStores stores;
  stores.counters = {{.Id = 1, .CID = "cpu.usage", .Rids = 4, .Metric = "cpu.usage.average"},
                     {.Id = 2, .CID = "mem", .Rids = 12, .Metric = ""}};
  auto [counters, err] = listCounters(stores);
  ASSERT_FALSE(err);
  // The whole listing takes a single store call, with zero or empty arguments.
  EXPECT_EQ(stores.calls, std::vector<std::string>{"SelectCounters(0,0,,0)"});
  ASSERT_EQ(counters.size(), 2u);
  // The row's Rids, 4, comes back as the text "4" in the schema field; its Id, 1, does not appear
  // in the answer.
  EXPECT_EQ(counters[0], (rest::models::Counter{rest::models::CID("cpu.usage"),
                                                rest::models::MetricName("cpu.usage.average"),
                                                rest::models::ID("4")}));
  EXPECT_EQ(counters[1].RsrcAddrSchema.value, "12");
}

TEST(ListProvidersTest, EveryProviderLoggedAndAnswered) {
  FakeStores stores;
  dbs::Provider host;
  host.Id = 7;
  host.RsrcId = {"HOST", "host-1", "moid"};
  host.TrackingSn = 3;
  host.Metadata = R"({"v":1})";
  stores.providers = {host};
  plogger::LogCapture log(Loggers());
  auto [providers, err] = listProviders(stores);
  ASSERT_FALSE(err);
  ASSERT_EQ(providers.size(), 1u);
  // The provider's resource id is spread over Type, IdValue and Scheme, and the numeric Id 7
  // becomes the text "7". Metadata is handed on as text, not parsed.
  EXPECT_EQ(providers[0], (rest::models::Provider{.Id = rest::models::ID("7"),
                                                  .IdValue = "host-1",
                                                  .Metadata = R"({"v":1})",
                                                  .Scheme = rest::models::IDScheme("moid"),
                                                  .TrackingSn = 3,
                                                  .Type = rest::models::RsrcType("HOST")}));
  const std::string line = testing::LineOf(log.Text(), "dbs Provider");
  EXPECT_NE(line.find("INFO"), std::string::npos) << log.Text();
  EXPECT_NE(line.find(R"("idValue": "host-1")"), std::string::npos) << line;
  // The log line quotes the metadata as a string, so the quotes inside it appear with backslashes,
  // unlike in the answer above.
  EXPECT_NE(line.find(R"("metadata": "{\"v\":1}")"), std::string::npos) << line;
}

// One error set on the state store fails both listings. Each returns its text unchanged and also
// logs it under its own message, so a single capture around both calls holds two lines to look
// for.
TEST(CatalogueTest, StateStoreFailuresAreLoggedAndReturned) {
  FakeStores stores;
  stores.stateReadErr = base::Error::New("state down");
  plogger::LogCapture log(Loggers());
  EXPECT_EQ(listCounters(stores).err.Text(), "state down");
  EXPECT_EQ(listProviders(stores).err.Text(), "state down");
  for (const char* message :
       {"Could not get counters from database.", "Could not get providers from database."}) {
    const std::string line = testing::LineOf(log.Text(), message);
    EXPECT_NE(line.find("ERROR"), std::string::npos) << message << "\n" << log.Text();
    EXPECT_NE(line.find("state down"), std::string::npos) << line;
  }
}

// Gives each store a port and a revision of its own, so a value read from the wrong getter would
// show in the comparison. The empty revision checks that a blank one is passed on as it is.
class PortedStores final : public FakeStores {
 public:
  int64_t GetPortOfCoreDb() override { return 5001; }
  int64_t GetPortOfStateDb() override { return 5002; }
  int64_t GetPortOfTsDb() override { return 5003; }
  std::string GetCoreDBRevision() override { return "c7"; }
  std::string GetStateDBRevision() override { return "s7"; }
  std::string GetTsDBRevision() override { return ""; }
};

TEST(DbsConfigsTest, TheThreeStoresInOrder) {
  // One object stands in for all three stores; the getter that was called tells which store a
  // value belongs to.
  auto stores = std::make_shared<PortedStores>();
  const std::vector<rest::models::DbsConfig> configs = dbsConfigs({stores, stores, stores});
  EXPECT_EQ(configs,
            (std::vector<rest::models::DbsConfig>{
                {"coredb(sltdb)", 5001, "c7"}, {"statedb", 5002, "s7"}, {"tsdb", 5003, ""}}));
}

TEST(LoggerLevelTest, SetsAndReadsTheMainLevelByName) {
  // The package's logger is taken first: taken on first use, it would make the main logger the
  // checks below expect to be missing.
  std::ignore = Loggers().Logger();
  plogger::ResetForTesting({std::make_shared<plogger::MemoryWriteSyncer>(),
                            std::make_shared<plogger::MemoryWriteSyncer>()});
  EXPECT_EQ(loggerLevelName().err.Text(), "Logger not found");
  // "warn" is a valid name, so this gets past the name check and fails only because there is no
  // logger to set.
  EXPECT_EQ(setLoggerLevelNamed("warn").Text(), "Logger not found");
  std::ignore = plogger::GetLogger();  // the main logger now exists
  // The cases run in order on one logger, and a refused name must leave the level as it was:
  // "trace" still reads "error" from the case before it. Moving a case can change the `after` of
  // those that follow.
  const struct {
    std::string level;
    int status;  // 0: set
    std::string after;
  } cases[] = {
      {"Error", 0, "error"},    {"trace", 409, "error"}, {"", 409, "error"},    {"WARN", 0, "warn"},
      {"verbose", 409, "warn"}, {"dPanic", 0, "dpanic"}, {"debug", 0, "debug"},
  };
  for (const auto& c : cases) {
    const base::Error err = setLoggerLevelNamed(c.level);
    EXPECT_EQ(err ? base::http::StatusOf(err) : 0, c.status) << c.level;
    if (err) {
      // A refusal carries no text, so the caller has only the status to go by; the error still
      // tests as true.
      EXPECT_EQ(err.Text(), "") << c.level;
    }
    EXPECT_EQ(loggerLevelName().value, c.after) << c.level;
  }
  // Drops the logger set up here, so its last level, debug, does not carry over into later tests.
  plogger::ResetForTesting();
}

}  // namespace
}  // namespace peldor::handlers
