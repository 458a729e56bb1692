// The REST handlers as a client of the running program meets them: peldor with
// --start-rest-server --bypass-auth in the UTC zone, over the management stand-in and the stores'
// test databases holding the handlers' fixture, asked over HTTP on 127.0.0.1 with Basic
// credentials (any pair passes; none is refused). What the handlers log is read from the
// program's log, their telemetry from its telemetry log.
//
// The provider refresh that runs when the program starts removes the stored providers that the
// management server's inventory does not list, as the fixture's are not: the fixture is written
// once that refresh has ended.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/crypto/base64.h"
#include "base/http/client/client.h"
#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "dataaccessmgr/mixedmode/pg_stores.h"
#include "dbs/stores_test_db_util.h"
#include "handlers/rest_fixture_test_util.h"
#include "introspect/telemetry.h"
#include "main/peldor_process_test_util.h"
#include "main/rest_server_test_util.h"
#include "testing/log_lines.h"
#include "testing/mgmt_server.h"
#include "testing/temp_dir.h"

namespace peldor::restservice {
namespace {

namespace http = base::http;
namespace storestest = dbs::storestest;
namespace mixedmode = dataaccessmgr::mixedmode;
using handlers::resttest::Exchange;
using handlers::resttest::RestFixture;
using startuptest::Peldor;
using ::testing::HasSubstr;

constexpr std::string_view kSltUser = "peldor-user";
constexpr std::string_view kSltPassword = "slt-Pa55";
constexpr std::string_view kSeen = "Number of times we have seen this session";

struct Credentials {
  std::string user;
  std::string password;
};

// What a client sends beside the method and target; no credentials unless given.
struct Sent {
  std::optional<Credentials> basic{};
  std::string cookie{};
  std::string body{};
};

// The value of the integer field `key` of a log line; -1 when the line has none.
int64_t FieldOf(const std::string& line, const std::string& key) {
  std::smatch m;
  const std::regex field("\"" + key + "\": ([0-9.e+]+)");
  return std::regex_search(line, m, field) ? std::llround(std::stod(m[1])) : -1;
}

class RestHandlersService : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    rig_.emplace();
    RestFixture::EmptyCatalogue();
    const dbs::dbHandles& pg = rig_->OpenStores();
    core_ = mixedmode::NewPgCoreStore(pg.coredb);
    state_ = mixedmode::NewPgStateStore(pg.sttdb);
    ts_ = mixedmode::NewPgTsStore(pg.tsdb);
    startuptest::PrepareMgmtServer(mgmt_, std::string(kSltUser), std::string(kSltPassword));
    Start();
    if (HasFatalFailure()) return;
    fixture_.Write(*state_, *ts_);
  }

  void TearDown() override {
    Stop();
    if (rig_) {
      RestFixture::EmptyCatalogue();
      storestest::Reset();
    }
  }

  // Starts a run of the program, in a directory of its own, and waits until its REST server
  // serves and its first provider refresh has ended.
  void Start() {
    run_dir_ = std::filesystem::path(dir_.path()) / ("run-" + std::to_string(++runs_));
    std::filesystem::create_directory(run_dir_);
    service_.emplace(run_dir_,
                     startuptest::RestServerArgs(
                         mgmt_.Port(), std::string(kSltUser), std::string(kSltPassword),
                         {"--bypass-auth", "--host", "127.0.0.1", "--introspect-log-freq-sec", "1",
                          "--introspect-log-stdout", TelemetryLog()}),
                     std::map<std::string, std::string>{{"TZ", "UTC"}});
    port_ = startuptest::ServingPort(*service_, "127.0.0.1");
    ASSERT_NE(port_, 0) << service_->Stderr() << service_->Log();
    ASSERT_TRUE(service_->WaitForLog("Done provider refreshing")) << service_->Log();
  }

  // Ends the run with SIGTERM, which ends the program cleanly.
  void Stop() {
    if (!service_) return;
    service_->Signal(SIGTERM);
    EXPECT_EQ(service_->Wait(), 0) << service_->Stderr();
    service_.reset();
  }

  std::string TelemetryLog() const { return (run_dir_ / "telemetry.log").string(); }

  http::ClientResponse Send(std::string method, std::string target, const Sent& sent) {
    http::ClientRequest request;
    request.method = std::move(method);
    request.url = "http://127.0.0.1:" + std::to_string(port_) + target;
    if (sent.basic) {
      request.header.Set(
          "Authorization",
          "Basic " + base::crypto::Base64Encode(base::crypto::StdEncoding,
                                                sent.basic->user + ":" + sent.basic->password));
    }
    if (!sent.cookie.empty()) request.header.Set("Cookie", sent.cookie);
    if (!sent.body.empty()) request.header.Set("Content-Type", "application/json");
    request.body = sent.body;
    auto [response, err] = client_->Do(base::Context::Background(), std::move(request));
    EXPECT_FALSE(err) << err.Text();
    return response;
  }
  // A request with Basic credentials.
  http::ClientResponse Call(std::string method, std::string target, std::string body = "") {
    return Send(std::move(method), std::move(target),
                {.basic = Credentials{"anyone", "any-password"}, .body = std::move(body)});
  }
  http::ClientResponse Get(std::string target) { return Call("GET", std::move(target)); }

  void CheckExchanges(const std::vector<Exchange>& exchanges) {
    for (const Exchange& e : exchanges) {
      const http::ClientResponse a = Get(e.target);
      EXPECT_EQ(a.status, e.status) << e.target;
      EXPECT_EQ(a.body, e.body) << e.target;
    }
  }

  // The lines of the program's log that hold `text`.
  std::vector<std::string> LogLines(std::string_view text) const {
    return ::peldor::testing::LinesOf(service_->Log(), text);
  }

  // The count of the telemetry counter `name` in a dump of the telemetry log that was gathered
  // after this call (the second dump whose line for the counter is written after it); -1 when
  // none comes in time.
  int64_t TelemetryCount(const std::string& name) const {
    const std::string key = "\"name\": \"" + introspect::RegistryName(name) + "\"";
    const size_t before =
        ::peldor::testing::LinesOf(startuptest::ReadFile(TelemetryLog()), key).size();
    for (int i = 0; i < 300; ++i) {
      const std::vector<std::string> lines =
          ::peldor::testing::LinesOf(startuptest::ReadFile(TelemetryLog()), key);
      if (lines.size() >= before + 2) return FieldOf(lines.back(), "count");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  std::optional<mixedmode::mixedtest::Rig> rig_;
  std::shared_ptr<dataaccess::CoreDataAccessInterface> core_;
  std::shared_ptr<dataaccess::StateDataAccessInterface> state_;
  std::shared_ptr<dataaccess::TsDataAccessInterface> ts_;
  RestFixture fixture_;
  ::peldor::testing::MgmtServer mgmt_;
  ::peldor::testing::TempDir dir_;
  std::filesystem::path run_dir_;
  int runs_ = 0;
  std::optional<Peldor> service_;
  int port_ = 0;
  std::unique_ptr<http::Client> client_ = http::NewClient({});
};

TEST_F(RestHandlersService, AnyBasicPairPassesAndNoCredentialsAreRefused) {
  const struct {
    std::optional<Credentials> basic;
    int status;
  } cases[] = {
      {Credentials{"anyone", "any-password"}, 200},
      {Credentials{"root", ""}, 200},
      {std::nullopt, 401},
  };
  for (const auto& c : cases) {
    const http::ClientResponse a = Send("GET", "/stats/counters", {.basic = c.basic});
    EXPECT_EQ(a.status, c.status) << (c.basic ? c.basic->user : "none");
    // A refusal of the credentials carries the session cookie too.
    EXPECT_THAT(a.header.Get("Set-Cookie"), ::testing::StartsWith("peldor-session="));
  }
}

TEST_F(RestHandlersService, HealthSetsTheSessionCookieWhichCountsUntilARestart) {
  const http::ClientResponse health = Send("GET", "/stats/health", {});
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "{\"ok\":true}\n");
  const std::string setCookie = health.header.Get("Set-Cookie");
  EXPECT_THAT(setCookie, ::testing::StartsWith("peldor-session="));
  EXPECT_THAT(setCookie, HasSubstr("; Path=/;"));
  EXPECT_THAT(setCookie, ::testing::EndsWith("; Max-Age=2592000"));
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));

  // The debug record of a request with the cookie: the newest of its kind once it is written.
  auto seenWith = [this](const std::string& sent) {
    const size_t before = LogLines(kSeen).size();
    EXPECT_EQ(Send("GET", "/stats/health", {.cookie = sent}).status, 200);
    for (int i = 0; i < 200 && LogLines(kSeen).size() <= before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::vector<std::string> lines = LogLines(kSeen);
    return lines.size() > before ? FieldOf(lines.back(), "times-seen") : int64_t{-1};
  };
  ASSERT_EQ(Call("POST", "/stats/config/log-level?level=debug").status, 201);
  EXPECT_EQ(seenWith(cookie), 2);

  Stop();
  Start();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Call("POST", "/stats/config/log-level?level=debug").status, 201);
  EXPECT_EQ(seenWith(cookie), 1);
}

TEST_F(RestHandlersService, DbsConfigNamesTheThreeStores) {
  const http::ClientResponse a = Get("/stats/config/dbs");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, RestFixture::DbsConfigAnswer(*core_, *state_, *ts_));
  EXPECT_NE(state_->GetStateDBRevision(), "");
}

TEST_F(RestHandlersService, LogLevelIsSetByNameInAnyCaseAndReadInLowerCase) {
  const http::ClientResponse set = Call("POST", "/stats/config/log-level?level=Error");
  EXPECT_EQ(set.status, 201);
  EXPECT_EQ(set.body, "");
  EXPECT_FALSE(set.header.Has("Content-Type"));
  EXPECT_EQ(Get("/stats/config/log-level").body, "\"error\"\n");
  const http::ClientResponse refused = Call("POST", "/stats/config/log-level?level=trace");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body, "");
  EXPECT_EQ(Get("/stats/config/log-level").body, "\"error\"\n");
}

TEST_F(RestHandlersService, AcqSpecsAreValidatedStoredAndListed) {
  for (const auto& [body, want] : RestFixture::AcqSpecRefusals()) {
    const http::ClientResponse a = Call("POST", "/stats/acq-specs", body);
    EXPECT_EQ(a.status, 409) << body;
    EXPECT_EQ(a.body, want) << body;
  }
  std::vector<std::string> ids;
  for (const char* cid : {"cpu.usage", "mem.used", "net.rx"}) {
    const http::ClientResponse created =
        Call("POST", "/stats/acq-specs", RestFixture::ValidAcqSpec(cid));
    ASSERT_EQ(created.status, 201) << created.body << service_->Log();
    ids.push_back(RestFixture::CreatedId(created.body));
    EXPECT_EQ(created.body, R"({"id":")" + ids.back() + "\"}\n");
    EXPECT_EQ(storestest::Column(
                  storestest::kCoreDbName,
                  "SELECT userid FROM peldor_coredb_schema.acq_spec WHERE id = " + ids.back()),
              std::vector<std::string>{""});
  }
  const http::ClientResponse list = Get("/stats/acq-specs?cid=x&types=VM");
  EXPECT_EQ(list.status, 200);
  EXPECT_TRUE(RestFixture::ListsEveryStoredSpec(list.body));
}

TEST_F(RestHandlersService, CountersProvidersAndTimeSeries) {
  const http::ClientResponse counters = Get("/stats/counters");
  EXPECT_EQ(counters.status, 200);
  EXPECT_TRUE(RestFixture::ListsTheCounters(counters.body));
  const http::ClientResponse providers = Get("/stats/providers");
  EXPECT_EQ(providers.status, 200);
  EXPECT_EQ(providers.body, fixture_.ProvidersAnswer());
  const std::vector<std::string> logged = LogLines("dbs Provider");
  ASSERT_EQ(logged.size(), 2u) << service_->Log();
  EXPECT_THAT(logged[0], HasSubstr("\"idValue\": \"host-1\""));
  EXPECT_THAT(logged[1], HasSubstr("\"idValue\": \"host-2\""));
  const http::ClientResponse ts = Get("/stats/data/time-series");
  EXPECT_EQ(ts.status, 500);
  EXPECT_EQ(ts.body, "{\"code\":500,\"message\":\"Error: Not implemented\"}\n");
}

TEST_F(RestHandlersService, TheTelemetryLogNamesNoBenchmarkReading) {
  // Two dumps after this call, each of every registered name.
  const std::string key = "\"name\": \"sm:queries_to_execute\"";
  const size_t before =
      ::peldor::testing::LinesOf(startuptest::ReadFile(TelemetryLog()), key).size();
  std::string dumped;
  for (int i = 0; i < 600 && ::peldor::testing::LinesOf(dumped, key).size() < before + 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    dumped = startuptest::ReadFile(TelemetryLog());
  }
  ASSERT_GE(::peldor::testing::LinesOf(dumped, key).size(), before + 2)
      << dumped << service_->Log();
  EXPECT_THAT(dumped, HasSubstr("\"ppm:events_dropped_count\""));
  for (const char* gone : {"sm:executions_in_progress", "sm:last_second_handled",
                           "ppm:events_handed_over_late_count", "sm:executions_refused_count"}) {
    EXPECT_THAT(dumped, ::testing::Not(HasSubstr(gone)));
  }
}

TEST_F(RestHandlersService, DataPointsAnswerTheKeptSamplesAndRefuseUnusableFilters) {
  const http::ClientResponse plain = Get("/stats/data/data-point");
  EXPECT_EQ(plain.status, 200);
  EXPECT_TRUE(fixture_.AllKeptInTimeOrder(plain.body));
  CheckExchanges(fixture_.DataPointSelections());
  CheckExchanges(RestFixture::DataPointConflicts());
}

TEST_F(RestHandlersService, ResourceAddressesLeaveGhostsOutAndCountThem) {
  const int64_t listed = TelemetryCount("handlers.getRsrcAddrs.ghosts");
  ASSERT_GE(listed, 0) << startuptest::ReadFile(TelemetryLog());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Get("/stats/rsrc-addrs").body, RestFixture::RsrcAddrList({7, 8, 9}));
  }
  EXPECT_EQ(TelemetryCount("handlers.getRsrcAddrs.ghosts"), listed + 2);

  const int64_t single = TelemetryCount("handlers.getSingleRsrcAddrs.ghosts");
  ASSERT_GE(single, 0);
  CheckExchanges(RestFixture::RsrcAddrExchanges());
  EXPECT_EQ(Get("/stats/rsrc-addrs/0").status, 500);
  EXPECT_EQ(TelemetryCount("handlers.getSingleRsrcAddrs.ghosts"), single + 1);
}

}  // namespace
}  // namespace peldor::restservice
