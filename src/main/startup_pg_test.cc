// Runs the peldor program against the test PostgreSQL: with an empty run-time environment it
// opens the core, state and time-series stores before it serves, and closes them at shutdown.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/proc/signal_hub.h"
#include "dbs/stores_test_db_util.h"
#include "main/peldor_process_test_util.h"
#include "main/startup.h"
#include "testing/mgmt_estate.h"
#include "testing/mgmt_login.h"
#include "testing/mgmt_server.h"
#include "testing/reset_listener.h"
#include "testing/temp_dir.h"
#include "testing/tls_ca.h"

namespace peldor {
namespace {

namespace storestest = dbs::storestest;
using startuptest::InOrder;
using startuptest::Peldor;
using startuptest::ReadFile;
using startuptest::WaitForText;

// Set by the death test below for the process it starts, which runs this test's body again.
constexpr const char* kSecondSignalLogEnv = "PELDOR_TEST_SECOND_SIGNAL_LOG";

// The management server's account on the stand-in.
constexpr std::string_view kSltUser = "peldor-user";
constexpr std::string_view kSltPassword = "slt-Pa55-never-logged";

class StartupPgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    // The death test's child runs while its parent holds the databases' lock.
    if (std::getenv(kSecondSignalLogEnv) == nullptr) {
      dbs_ = std::make_unique<storestest::StoresTestDbs>();
      server_ = NewMgmtServer();
    }
  }

  std::filesystem::path Dir() const { return dir_.path(); }

  // Waits (bounded, so a tracker that never starts fails the test) until the stand-in received
  // `method`.
  bool WaitForRequest(std::string_view method, size_t count = 1) const {
    for (int i = 0; i < 600; ++i) {
      if (server_->Requests(method).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The methods the stand-in received, in order.
  std::vector<std::string> Methods() const {
    std::vector<std::string> out;
    for (const auto& r : server_->Requests()) out.push_back(r.operation);
    return out;
  }

  // The stand-in management server with its account, the stores on the test databases, then
  // `more`.
  // The server's threads take the signals the process does not block: the death test's child
  // makes its own once it has blocked them.
  static std::unique_ptr<testing::MgmtServer> NewMgmtServer() {
    auto server = std::make_unique<testing::MgmtServer>();
    startuptest::PrepareMgmtServer(*server, std::string(kSltUser), std::string(kSltPassword));
    return server;
  }

  std::vector<std::string> Args(std::vector<std::string> more = {},
                                std::string_view password = kSltPassword,
                                const testing::MgmtServer* server = nullptr) const {
    if (server == nullptr) server = server_.get();
    std::vector<std::string> args = {"--slthost",         "127.0.0.1",
                                     "--sltport",         std::to_string(server->Port()),
                                     "--slt-user",        std::string(kSltUser),
                                     "--slt-pwd",         std::string(password),
                                     "--postgres-coredb", storestest::CoreConnStr(),
                                     "--postgres-sttdb",  storestest::StateConnStr(),
                                     "--log-level",       "debug"};
    // The metadata option comes last.
    args.insert(args.end(), {"--resource-bundles-dir", std::string(startuptest::kMessagesDir),
                             "--dwix-auth-json", std::string(startuptest::kMetadataFile)});
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  std::string StoredSizes() {
    return storestest::Column(storestest::kCoreDbName,
                              "SELECT (config->>'tsdbSizeMaxBytes') || '/' || "
                              "(config->>'tsdbSizeWatermark') FROM "
                              "peldor_coredb_schema.peldor_config WHERE id=1")[0];
  }

  std::unique_ptr<testing::MgmtServer> server_;
  testing::TempDir dir_;
  std::unique_ptr<storestest::StoresTestDbs> dbs_;
};

// The stored counter sets as "id:number of counters", in id order.
std::vector<std::string> StoredCounterSets() {
  return storestest::Column(storestest::kCoreDbName,
                            "SELECT id || ':' || jsonb_array_length(counters) FROM "
                            "peldor_coredb_schema.counter_set ORDER BY id");
}

TEST_F(StartupPgTest, OpensTheStoresSizesThemOnceAndClosesThemBeforeTheLoggerFlush) {
  std::vector<std::string> seeded;
  {
    Peldor p(Dir(), Args(), {{"PGPASSWORD", "pg-password-never-logged"}});
    ASSERT_TRUE(p.WaitForLog("Jrpc Server Serving Peldor at ")) << p.Log();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0);
    const std::string log = p.Log();
    EXPECT_TRUE(InOrder(log, {"CoreDB revision current", "StateDB revision current",
                              "Using default TSDB max size and watermark", "TSDB revision current",
                              "Jrpc Server Serving Peldor at "}));
    EXPECT_TRUE(InOrder(
        log, {R"("step": "close databases")", "Closing database TsDB instance in mixed mode",
              R"("step": "flush logger")", R"("step": "shut down JSON-RPC server")",
              R"("step": "shut down REST server")"}));
    EXPECT_EQ(log.find("pg-password-never-logged"), std::string::npos);
    EXPECT_EQ(StoredSizes(), "107374182400/96636764160");
    // A fresh store is seeded with the default counter sets.
    seeded = StoredCounterSets();
    ASSERT_EQ(seeded.size(), 3u);
    EXPECT_THAT(seeded,
                ::testing::ElementsAre(::testing::EndsWith(":23"), ::testing::EndsWith(":15"),
                                       ::testing::EndsWith(":8")));
  }
  // A log of its own for the second start.
  const std::filesystem::path second = Dir() / "second";
  std::filesystem::create_directory(second);
  Peldor p(second, Args(), {});
  ASSERT_TRUE(p.WaitForLog("Jrpc Server Serving Peldor at ")) << p.Log();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_TRUE(
      InOrder(p.Log(), {"Using TSDB sizes present in CoreDB config", "TSDB revision current"}));
  EXPECT_EQ(StoredCounterSets(), seeded);
}

// Start-up cannot go on without the counter sets: a store that refuses to seed them ends it.
TEST_F(StartupPgTest, CounterSetsThatCannotBeSeededEndStartUpWithStatusTwo) {
  // The table is shared with the other tests: the constraint goes whatever this test does.
  struct refusingTable {
    refusingTable() {
      Alter("DROP CONSTRAINT IF EXISTS refuse_every_set");
      Alter("ADD CONSTRAINT refuse_every_set CHECK (false)");
    }
    ~refusingTable() { Alter("DROP CONSTRAINT IF EXISTS refuse_every_set"); }
    static void Alter(const std::string& change) {
      storestest::Exec(storestest::kCoreDbName,
                       "ALTER TABLE peldor_coredb_schema.counter_set " + change);
    }
  } refusing;

  Peldor p(Dir(), Args(), {});
  EXPECT_EQ(p.Wait(), 2);
  EXPECT_THAT(p.Stderr(), ::testing::HasSubstr("refuse_every_set"));
  const std::string log = p.Log();
  EXPECT_TRUE(InOrder(
      log, {"TSDB revision current", "Instantiating Interface", R"("step": "close databases")"}))
      << log;
  EXPECT_EQ(log.find("CounterSets inserted via Data Access Manager"), std::string::npos);
  EXPECT_EQ(log.find("Jrpc Server Serving Peldor at "), std::string::npos);
  EXPECT_TRUE(StoredCounterSets().empty());
}

TEST_F(StartupPgTest, SigtermShutsDownInOrderAndExitsZero) {
  Peldor p(Dir(), Args(), {});
  ASSERT_TRUE(p.WaitForLog("Jrpc Server Serving Peldor at ")) << p.Log();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  const std::string log = p.Log();
  EXPECT_TRUE(InOrder(
      log, {"Shutting down... ", "Received AcqSpecCreator's shutdown.",
            "Received QueryController's shutdown.", "Received Provider Manager's shutdown."}));
  EXPECT_TRUE(
      InOrder(log, {R"("step": "cancel API context")", R"("step": "close tracer")",
                    R"("step": "cancel data-access manager")", R"("step": "close databases")",
                    R"("step": "flush logger")", R"("step": "shut down JSON-RPC server")",
                    R"("step": "shut down REST server")"}));
  EXPECT_EQ(log.find(R"("step": "cancel health monitor")"), std::string::npos);
}

// The port of the JSON-RPC server's plain listener, from its record in `log`.
int JsonRpcPort(const std::string& log) {
  const std::string record = "Jrpc Server Serving Peldor at ";
  const size_t at = log.find(record);
  const size_t end = log.find('"', log.find("http://", at));
  const size_t colon = log.rfind(':', end);
  return at == std::string::npos ? 0 : std::stoi(log.substr(colon + 1, end - colon - 1));
}

// The error lines of `log` but those a shutdown may leave (below).
std::vector<std::string> ErrorLinesButCutCalls(const std::string& log);

TEST_F(StartupPgTest, SigintWithAnIdleClientConnectionEndsCleanly) {
  Peldor p(Dir(), Args(), {});
  ASSERT_TRUE(p.WaitForLog("Jrpc Server Serving Peldor at ")) << p.Log();
  const int port = JsonRpcPort(p.Log());
  ASSERT_GT(port, 0) << p.Log();
  const int idle = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  p.Signal(SIGINT);
  EXPECT_EQ(p.Wait(), 0);
  ::close(idle);
  const std::string log = p.Log();
  EXPECT_TRUE(InOrder(log, {"Shutting down... ", "Jrpc Server Stopped serving Peldor at "}));
  EXPECT_EQ(ErrorLinesButCutCalls(log), std::vector<std::string>{}) << log;
}

TEST_F(StartupPgTest, WithoutTheMetadataFileStartUpEnds) {
  std::vector<std::string> args = Args();
  // The metadata option comes last.
  args.erase(std::find(args.begin(), args.end(), "--dwix-auth-json"), args.end());
  // Run where the default metadata path names no file; the source tree would have it.
  Peldor p(Dir(), args, {}, std::nullopt, Dir());
  EXPECT_EQ(p.Wait(), 1);
  const std::string log = p.Log();
  EXPECT_THAT(log, ::testing::HasSubstr("Failed to load DWIX metadata"));
  EXPECT_THAT(log, ::testing::HasSubstr(
                       R"("filepath": "resources/jsonrpc/com.tuvora.peldor_metadata.json")"));
}

TEST_F(StartupPgTest, ACaFileWithoutCertificatesEndsStartUp) {
  testing::TestCa ca;
  const testing::IssuedCert leaf = ca.Issue();
  const std::string noCa = dir_.Write("no-ca.pem", "nothing\n");
  Peldor p(Dir(),
           Args({"--jsonrpc-scheme", "https", "--jsonrpc-tls-certificate", leaf.cert_path,
                 "--jsonrpc-tls-key", leaf.key_path, "--jsonrpc-tls-ca", noCa}),
           {});
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_TRUE(InOrder(p.Log(), {"Failed to start jrpc server", "cannot parse CA certificate"}))
      << p.Log();
}

TEST_F(StartupPgTest, DisabledProviderManagerStartsNoPullPipeline) {
  Peldor p(Dir(), Args({"--disable-pm"}), {});
  ASSERT_TRUE(p.WaitForLog("Jrpc Server Serving Peldor at ")) << p.Log();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  const std::string log = p.Log();
  EXPECT_NE(log.find("Provider Manager will not be enabled, as requested."), std::string::npos);
  for (const char* absent :
       {"Received AcqSpecCreator's shutdown.", "Received QueryController's shutdown.",
        "Received Provider Manager's shutdown."}) {
    EXPECT_EQ(log.find(absent), std::string::npos) << absent;
  }
}

// The stores open first; then the inventory logs in, and a refused login ends start-up at once.
TEST_F(StartupPgTest, ARefusedLoginToTheManagementServerEndsStartUp) {
  Peldor p(Dir(), Args({}, "wrong-Pa55-never-logged"), {});
  EXPECT_EQ(p.Wait(), 1);
  const std::string log = p.Log();
  EXPECT_TRUE(InOrder(log, {"TSDB revision current", "Creating SLT client and login to SLT",
                            "Failed to login to SLT"}))
      << log;
  EXPECT_EQ(log.find("Jrpc Server Serving Peldor at "), std::string::npos);
  EXPECT_EQ(log.find("wrong-Pa55-never-logged"), std::string::npos);
  EXPECT_EQ(p.Stderr().find("wrong-Pa55-never-logged"), std::string::npos);
}

// The lines of `log` written at error level or above.
std::vector<std::string> ErrorLines(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string level = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    if (level.find("ERROR") != std::string::npos || level.find("PANIC") != std::string::npos ||
        level.find("FATAL") != std::string::npos) {
      out.push_back(line);
    }
  }
  return out;
}

// A call other than the trackers' long wait that is in flight when the shutdown starts is cut
// short, and the management client reports every such call as failed: on a busy machine a
// periodic read of events can be caught that way. And a tracker's stop cancels its pending wait
// on its own ended context, which fails at once with the records of a failed wait. Those lines
// are no fault of the shutdown.
std::vector<std::string> ErrorLinesButCutCalls(const std::string& log) {
  std::vector<std::string> out = ErrorLines(log);
  std::erase_if(out, [](const std::string& line) {
    const bool cut = line.find("context canceled") != std::string::npos;
    return cut && ((line.find("Invoke method failed") != std::string::npos &&
                    line.find("WaitForUpdatesEx") == std::string::npos) ||
                   line.find("Error executing CancelWFU: ") != std::string::npos ||
                   line.find("Error while executing WaitForUpdates: ") != std::string::npos);
  });
  return out;
}

// Stopping is no failure: the trackers' pending waits end on the server, with no error line but
// those of their stop.
// The provider manager's first host read is let finish: one cut off by the stop is logged.
TEST_F(StartupPgTest, ACleanShutdownLogsNoErrorLine) {
  Peldor p(Dir(), Args(), {});
  ASSERT_TRUE(p.WaitForLog("Jrpc Server Serving Peldor at ")) << p.Log();
  ASSERT_TRUE(p.WaitForLog("Done provider refreshing")) << p.Log();
  // The host, machine and switch trackers each wait for events: none is still setting up.
  ASSERT_TRUE(WaitForRequest("WaitForUpdatesEx", 3)) << "the trackers wait for events";
  p.Signal(SIGINT);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_FALSE(server_->Requests("CancelWaitForUpdates").empty());
  EXPECT_EQ(ErrorLinesButCutCalls(p.Log()), std::vector<std::string>{}) << p.Log();
}

// The host, machine and switch trackers follow the server's events from start-up on, and their
// collectors are gone before the inventory logs out.
TEST_F(StartupPgTest, TheInventoryLogsInAtStartAndOutAtShutdown) {
  Peldor p(Dir(), Args(), {});
  ASSERT_TRUE(p.WaitForLog("Jrpc Server Serving Peldor at ")) << p.Log();
  EXPECT_EQ(server_->Requests("Login").size(), 1u);
  EXPECT_TRUE(server_->Requests("Logout").empty());
  ASSERT_TRUE(WaitForRequest("WaitForUpdatesEx")) << "the host tracker waits for events";
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(server_->Requests("Logout").size(), 1u);
  const std::vector<std::string> calls = Methods();
  auto indexOf = [&](std::string_view method) {
    return std::find(calls.begin(), calls.end(), method) - calls.begin();
  };
  const auto lastDestroy = std::find(calls.rbegin(), calls.rend(), "DestroyCollector");
  ASSERT_NE(lastDestroy, calls.rend());
  EXPECT_LT(calls.rend() - lastDestroy - 1, indexOf("Logout"));
  const std::string log = p.Log();
  EXPECT_TRUE(InOrder(
      log, {R"("SLT IP": "127.0.0.1")", "Creating HostTracker to track Host Events",
            "Creating VmTracker to track Vm Events", "Creating DvsTracker to track Dvs Events",
            "Jrpc Server Serving Peldor at ", R"("step": "cancel resource manager")",
            "Entity tracker cancelled", "Entity tracker cancelled", "ResourceManager cancelled",
            R"("step": "stop host tracker")", "Entity tracker cancelled",
            R"("step": "log out of the management server")", "Successfully logged out from SLT"}))
      << log;
  EXPECT_EQ(log.find(kSltPassword), std::string::npos);
  EXPECT_EQ(p.Stderr().find(kSltPassword), std::string::npos);
}

// The stores open first; then a fixed inventory without a single host that works ends start-up.
TEST_F(StartupPgTest, AFixedInventoryWithoutAWorkingHostStopsStartUp) {
  testing::ResetListener refusing;
  Peldor p(Dir(), Args({"-i", "h1:127.0.0.1"}),
           {{"PELDOR_FIXED_INVENTORY_PORT", std::to_string(refusing.port())},
            {"PELDOR_FIXED_INVENTORY_PASSWORD", "fixed-password-never-logged"}});
  EXPECT_EQ(p.Wait(), 2);
  EXPECT_THAT(p.Stderr(), ::testing::HasSubstr("No real host in the fixed inventory"));
  const std::string log = p.Log();
  EXPECT_TRUE(InOrder(log, {"TSDB revision current", "Error creating host and client struct",
                            R"("step": "close databases")"}))
      << log;
  EXPECT_NE(log.find(R"("HostIP": "127.0.0.1")"), std::string::npos);
  EXPECT_EQ(log.find("fixed-password-never-logged"), std::string::npos);
}

// A fixed inventory as the command line or the configuration file lists it, and the hosts left
// out of it.
struct FixedInventoryCase {
  std::string name;
  std::vector<std::string> args;
  // The configuration file's text; none when empty.
  std::string file;
  // The "HostIP" of each host left out.
  std::vector<std::string> leftOut;
  // The id the working host is listed under.
  std::string served = "h3";
};

class FixedInventoryStartupPgTest : public StartupPgTest,
                                    public ::testing::WithParamInterface<FixedInventoryCase> {};

// The lines of `log` that hold `text`.
std::vector<std::string> LinesWith(const std::string& log, std::string_view text) {
  std::vector<std::string> out;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(text) != std::string::npos) out.push_back(line);
  }
  return out;
}

// The hosts that cannot be created are logged and left out, and the service starts and serves the
// host that works: the provider manager reads it from the inventory and stores it as a provider.
TEST_P(FixedInventoryStartupPgTest, LeavesOutTheHostsItCannotCreateAndServesTheRest) {
  const FixedInventoryCase& c = GetParam();
  constexpr std::string_view kHostPassword = "fixed-Pa55-never-logged";
  testing::MgmtServer host;
  testing::OfferApiVersion(host);
  testing::MgmtPlayHost(host, std::string(kHostPassword), {"vm-1"});
  const std::string listed = "type_ = 'HOST' AND id_value IN ('', 'h1', 'h2', 'h3')";
  storestest::ExecState("DELETE FROM provider WHERE " + listed);

  std::vector<std::string> args = c.args;
  if (!c.file.empty()) args.insert(args.end(), {"-c", dir_.Write("config.json", c.file)});
  Peldor p(Dir(), Args(args),
           {{"PELDOR_FIXED_INVENTORY_PORT", std::to_string(host.Port())},
            {"PELDOR_FIXED_INVENTORY_PASSWORD", std::string(kHostPassword)}});
  ASSERT_TRUE(p.WaitForLog("Jrpc Server Serving Peldor at ")) << p.Log();
  ASSERT_TRUE(p.WaitForLog("Done provider refreshing")) << p.Log();
  const std::string log = p.Log();

  const std::vector<std::string> errors = LinesWith(log, "Error creating host and client struct");
  ASSERT_EQ(errors.size(), c.leftOut.size()) << log;
  for (const std::string& address : c.leftOut) {
    const std::string field = R"("HostIP": ")" + address + R"(")";
    EXPECT_EQ(std::count_if(
                  errors.begin(), errors.end(),
                  [&](const std::string& line) { return line.find(field) != std::string::npos; }),
              1)
        << field << "\n"
        << log;
  }
  EXPECT_THAT(log, ::testing::HasSubstr(R"("HostID": ")" + c.served +
                                        R"(", "HostIP": "127.0.0.1", "NoOfVMs": 1)"));
  EXPECT_THAT(log, ::testing::HasSubstr(R"("number-hosts": 1)"));
  EXPECT_EQ(storestest::ColumnState("SELECT id_value FROM provider WHERE " + listed),
            std::vector<std::string>{c.served});
  EXPECT_EQ(log.find(kHostPassword), std::string::npos);

  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, FixedInventoryStartupPgTest,
    ::testing::Values(
        FixedInventoryCase{"CommandLine",
                           {"-i", "h1:", "-i", "h2:999.999.999.999", "-i", "h3:127.0.0.1"},
                           "",
                           {"", "999.999.999.999"}},
        FixedInventoryCase{
            "ConfigurationFile",
            {},
            R"({"fixed_inventory":{"h1":"","h2":"999.999.999.999","h3":"127.0.0.1"}})",
            {"", "999.999.999.999"}},
        // The later address of an id given twice is the one used.
        FixedInventoryCase{"IdGivenTwice", {"-i", "h3:127.0.0.2", "-i", "h3:127.0.0.1"}, "", {}},
        // The empty id is an id like any other.
        FixedInventoryCase{"EmptyId", {"-i", ":127.0.0.1"}, "", {}, ""}),
    [](const ::testing::TestParamInfo<FixedInventoryCase>& listing) { return listing.param.name; });

// A second signal while the shutdown steps are still running is only reported. Start-up runs
// here, in a child of the test, so the test can hold the shutdown open.
TEST_F(StartupPgTest, SecondSignalDuringShutdownIsOnlyReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test runs this body again in a fresh process; both must use one log file.
  const char* shared = std::getenv(kSecondSignalLogEnv);
  const std::string log = shared ? shared : (Dir() / "in-process.log").string();
  setenv(kSecondSignalLogEnv, log.c_str(), 1);
  auto run = [&] {
    base::proc::SignalHub::Process();
    std::unique_ptr<testing::MgmtServer> server = NewMgmtServer();
    std::vector<std::string> args = Args({"--log-stdout", log}, kSltPassword, server.get());
    args.insert(args.begin(), "peldor");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    StartupHooks hooks;
    hooks.serving = [&] {
      WaitForText(log, "Jrpc Server Serving Peldor at ");
      kill(getpid(), SIGTERM);
    };
    hooks.shuttingDown = [&] {
      kill(getpid(), SIGTERM);
      WaitForText(log, "Server already shutting down");
    };
    std::exit(Main(static_cast<int>(argv.size()), argv.data(), hooks,
                   {.buildInfoPath = (Dir() / "no-build-info").string()}) == 0
                  ? 0
                  : 3);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  unsetenv(kSecondSignalLogEnv);
  EXPECT_TRUE(InOrder(ReadFile(log), {"Shutting down... ", "Server already shutting down",
                                      R"("step": "shut down REST server")"}));
}

}  // namespace
}  // namespace peldor
