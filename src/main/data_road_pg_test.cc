// The data road from end to end: specs stored before the service starts become samples in the
// time-series store. The service runs in this test's process (peldor::Main, as the program runs
// it) against a fleet of simulated QBX hosts and the management stand-in whose inventory holds
// that fleet; the test reads the stores and recomputes every stored value from the estate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "base/proc/signal_hub.h"
#include "dbs/coredb.h"
#include "dbs/dbs_start.h"
#include "dbs/records/secret_cipher.h"
#include "dbs/stores_test_db_util.h"
#include "dbsmgr/postgres_process.h"
#include "main/peldor_process_test_util.h"
#include "main/service_args_test_util.h"
#include "main/startup.h"
#include "testing/closed_port.h"
#include "testing/estate_specs.h"
#include "testing/feature_switches.h"
#include "testing/json_member.h"
#include "testing/metric_values.h"
#include "testing/mgmt_estate.h"
#include "testing/mgmt_login.h"
#include "testing/mgmt_server.h"
#include "testing/qbx_estate.h"
#include "testing/qbx_estate_inventory.h"
#include "testing/qbx_host.h"
#include "testing/qbx_values.h"
#include "testing/silent_listener.h"
#include "testing/temp_dir.h"
#include "testing/tls_ca.h"

namespace peldor {
namespace {

namespace storestest = dbs::storestest;
using startuptest::InOrder;

constexpr std::string_view kRoadUser = "peldor-road";
constexpr std::string_view kRoadPassword = "road-Pa55-never-logged";
constexpr std::string_view kSilentToken = "silent-T0ken-never-logged";
constexpr std::int64_t kRoadInterval = 10;
// Samples every series must have before the test looks at them: two show the interval between
// them, and each interval is ten seconds of the test's run.
constexpr std::size_t kSamplesPerSeries = 2;
// How often the test looks at the stores, and how many times before it gives up (five minutes).
constexpr auto kPoll = std::chrono::milliseconds(200);
constexpr int kPolls = 1500;

// One stored sample, its address read back as the host and the resource of the estate it names:
// resource 0 the host, j its machine j; -1 when it names no machine by its moid.
struct Sample {
  std::string cid;
  int host = 0;
  int resource = -1;
  std::int64_t second = 0;
  double value = 0;
};

// The host and resource an address names: "type/id/scheme" entries joined by ",".
std::pair<int, int> ResourceOf(const std::string& address) {
  int host = 0;
  int resource = 0;
  bool vm = false;
  for (std::size_t at = 0; at <= address.size();) {
    std::size_t end = address.find(',', at);
    if (end == std::string::npos) end = address.size();
    const std::string entry = address.substr(at, end - at);
    at = end + 1;
    int i = 0, j = 0;
    char scheme[16] = {};
    if (entry.starts_with("VM/")) {
      vm = true;
      if (std::sscanf(entry.c_str(), "VM/vm-%d-%d/%15s", &i, &j, scheme) == 3 &&
          std::string_view(scheme) == "moid") {
        host = i;
        resource = j;
      } else {
        resource = -1;
      }
    } else if (!vm && std::sscanf(entry.c_str(), "HOST/host-%d/%15s", &i, scheme) == 2) {
      host = i;
    }
  }
  return {host, resource};
}

std::vector<Sample> StoredSamples() {
  std::vector<Sample> out;
  for (const std::string& row : storestest::ColumnState(
           "SELECT c.cid || '|' || extract(epoch FROM sd.tstz)::bigint || '|' || sd.val || '|' || "
           "(SELECT string_agg(r.type_ || '/' || r.id_value || '/' || r.scheme, ',' ORDER BY "
           "r.id) FROM rsrc_id r WHERE r.id = ANY(ra.rsrc_ids)) FROM stats_data sd JOIN "
           "rsrc_addr ra ON ra.id = sd.rsrcaddr JOIN counter_metadata cm ON cm.id = sd.cntred "
           "JOIN counter c ON c.id = cm.counter ORDER BY sd.tstz")) {
    Sample s;
    const std::size_t a = row.find('|');
    const std::size_t b = row.find('|', a + 1);
    const std::size_t c = row.find('|', b + 1);
    s.cid = row.substr(0, a);
    s.second = std::stoll(row.substr(a + 1, b - a - 1));
    s.value = std::stod(row.substr(b + 1, c - b - 1));
    std::tie(s.host, s.resource) = ResourceOf(row.substr(c + 1));
    out.push_back(std::move(s));
  }
  return out;
}

// The end of a long log, enough to tell what the service was doing.
std::string Tail(const std::string& log) {
  return log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
}

std::int64_t StoredRows() {
  return std::stoll(storestest::ColumnState("SELECT count(*) FROM stats_data")[0]);
}

// The file system of `dir`, whatever path the stores ask about.
class PartitionOf final : public dbsmgr::PeldorPostgresProcess {
 public:
  explicit PartitionOf(std::string dir) : dir_(std::move(dir)) {}
  dbsmgr::dbSizesBytes GetDbSizesBytes(const std::string&) override {
    return real_.GetDbSizesBytes(dir_);
  }
  bool IsContainerized() override { return false; }
  void Shutdown() override {}

 private:
  const std::string dir_;
  dbsmgr::pPostgresProcess real_;
};

class DataRoadPgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    dbs_ = std::make_unique<storestest::StoresTestDbs>();
    // Providers and their query summaries of other tests' runs would be taken for this one's.
    storestest::ExecState("DELETE FROM provider");

    estate_.ca_file = ca_.CertPath();
    estate_.lifecycle_tickets = true;
    ASSERT_FALSE(estate_.ServeOn(hosts_)) << "the fleet serves";
    testing::OpenMgmtAccount(mgmt_, std::string(kRoadUser), std::string(kRoadPassword));
    testing::MgmtEstate inventory(mgmt_.Inventory());
    testing::AddQbxEstate(inventory, estate_);

    std::unique_ptr<dbs::CoreDB> coredb =
        dbs::OpenCoreDb(storestest::CoreConnStr(), 1, 0, 1, nullptr);
    auto [specs, err] =
        testing::SeedEstateSpecs(*coredb, estate_, {.interval_secs = kRoadInterval});
    ASSERT_FALSE(err) << err.Text();
    std::ignore = coredb->CloseCoreDB();
    ASSERT_EQ(specs.size(), 2u * estate_.hosts().size());
  }

  std::vector<std::string> Args() const {
    std::vector<std::string> args =
        startuptest::ServiceArgs(mgmt_.Port(), std::string(kRoadUser), std::string(kRoadPassword));
    args.insert(args.end(), {"--log-level", "debug"});
    return args;
  }

  // The "create" calls of the provider queries service the fleet received.
  std::size_t Creates() const {
    std::size_t n = 0;
    for (const testing::QbxRequest& r : hosts_.Requests()) {
      if (r.path == "/stats" &&
          testing::JsonMember(r.body, {"params", "serviceId"}) ==
              R"("com.tuvora.stats.provider.queries")" &&
          testing::JsonMember(r.body, {"params", "operationId"}) == R"("create")") {
        ++n;
      }
    }
    return n;
  }

  // Every series the specs ask of the fleet: counter, host and resource.
  std::vector<std::tuple<std::string, int, int>> Series() const {
    std::vector<std::tuple<std::string, int, int>> out;
    for (int i = 1; i <= estate_.size().hosts; ++i) {
      for (const testing::QbxCatalogue::Entry& e : estate_.catalogue()->entries()) {
        if (e.counter.level == testing::QbxLevel::kHost) {
          out.emplace_back(e.counter.id, i, 0);
          continue;
        }
        for (int j = 1; j <= estate_.size().vms; ++j) out.emplace_back(e.counter.id, i, j);
      }
    }
    return out;
  }

  // The seconds of the stored samples of every series, in order.
  std::map<std::tuple<std::string, int, int>, std::vector<std::int64_t>> SecondsBySeries(
      const std::vector<Sample>& samples) const {
    std::map<std::tuple<std::string, int, int>, std::vector<std::int64_t>> out;
    for (const Sample& s : samples) {
      if (s.resource >= 0) out[{s.cid, s.host, s.resource}].push_back(s.second);
    }
    return out;
  }

  // Polls (bounded) until every series has `count` samples addressed by moid.
  bool WaitForSeries(std::size_t count) const {
    for (int i = 0; i < kPolls; ++i) {
      auto bySeries = SecondsBySeries(StoredSamples());
      bool all = true;
      for (const auto& series : Series()) all = all && bySeries[series].size() >= count;
      if (all) return true;
      std::this_thread::sleep_for(kPoll);
    }
    return false;
  }

  // Every stored sample addressed by moid holds the estate's value of its counter, resource
  // and second; each series comes at the specs' interval.
  void CheckSamples() const {
    const std::vector<Sample> samples = StoredSamples();
    for (const Sample& s : samples) {
      if (s.resource < 0) continue;
      const testing::QbxCatalogue::Entry* e = estate_.catalogue()->Find(s.cid);
      ASSERT_NE(e, nullptr) << s.cid;
      EXPECT_EQ(e->counter.level == testing::QbxLevel::kHost, s.resource == 0) << s.cid;
      EXPECT_EQ(s.value, testing::QbxSampleValue(estate_.size().seed, s.host,
                                                 e->counter.value_number, s.resource, s.second))
          << s.cid << " of host " << s.host << " resource " << s.resource << " at " << s.second;
    }
    for (const auto& [series, seconds] : SecondsBySeries(samples)) {
      for (std::size_t k = 1; k < seconds.size(); ++k) {
        // The host stamps the second it answers in, so a late execution may move a sample by a
        // second; never are two samples of a series within one interval.
        EXPECT_GE(seconds[k] - seconds[k - 1], kRoadInterval / 2)
            << std::get<0>(series) << " of host " << std::get<1>(series) << " resource "
            << std::get<2>(series);
      }
    }
  }

  // First, before any thread of the stand-ins exists, so that only the hub takes the signal
  // that ends the service's servers.
  struct signalsToTheHub {
    signalsToTheHub() { base::proc::SignalHub::Process(); }
  } signals_;
  testing::TempDir dir_;
  std::unique_ptr<storestest::StoresTestDbs> dbs_;
  testing::TestCa ca_{"data road fleet ca"};
  testing::QbxHosts hosts_{{.ca = &ca_}};
  testing::QbxEstate estate_{{.hosts = 3, .host_counters = 5, .vm_counters = 5, .vms = 4}};
  testing::MgmtServer mgmt_;
};

TEST_F(DataRoadPgTest, StoredSpecsBecomeSamplesOfTheEstateAndSurviveARestart) {
  const std::string log = (std::filesystem::path(dir_.path()) / "main.log").string();
  unsetenv("PELDOR_RUNTIME_ENV");
  // The fleet's authority is the bundle the service trusts for the hosts.
  setenv("SSL_CERT_FILE", ca_.CertPath().c_str(), 1);

  const double acceptedBefore = testing::MetricValue("scntrlr:data_channeled_count");
  std::vector<std::string> args = Args();
  args.insert(args.begin(), {"peldor", "--log-stdout", log});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  StartupHooks hooks;
  hooks.serving = [&] {
    EXPECT_TRUE(WaitForSeries(kSamplesPerSeries)) << Tail(startuptest::ReadFile(log));
    CheckSamples();
    // The two specs of a host share its one query.
    EXPECT_THAT(storestest::ColumnState(
                    "SELECT p.id_value || ':' || q.interval_millis || ':' || "
                    "cardinality(q.acqSpecIDs) FROM provider_query_summary q JOIN provider p ON "
                    "p.id = q.provider_id ORDER BY 1"),
                ::testing::ElementsAre("host-1:10000:2", "host-2:10000:2", "host-3:10000:2"));
    kill(getpid(), SIGTERM);
  };
  EXPECT_EQ(Main(static_cast<int>(argv.size()), argv.data(), hooks,
                 {.buildInfoPath = (std::filesystem::path(dir_.path()) / "none").string()}),
            0);

  // Every result the stats controller took is stored, whole: each carries the host counters of
  // its host and the machine counters of each of its machines.
  const std::int64_t perResult =
      estate_.size().host_counters + estate_.size().vms * estate_.size().vm_counters;
  const auto accepted = static_cast<std::int64_t>(
      testing::MetricValue("scntrlr:data_channeled_count") - acceptedBefore);
  EXPECT_GT(accepted, 0);
  EXPECT_EQ(StoredRows(), accepted * perResult);
  const std::string firstLog = startuptest::ReadFile(log);
  EXPECT_TRUE(InOrder(
      firstLog, {R"("step": "cancel sampling manager")", R"("step": "cancel stats controller")",
                 R"("step": "close databases")", "Received Stats-Controller's shutdown.",
                 "Closing database TsDB instance in mixed mode"}));
  // Nothing went to a store after it closed.
  EXPECT_EQ(firstLog.find("database is closed"), std::string::npos) << Tail(firstLog);

  // Started again on the same stores and fleet, the service takes up the queries it made.
  const std::size_t creates = Creates();
  EXPECT_GE(creates, estate_.hosts().size());
  const std::string newest = storestest::ColumnState(
      "SELECT coalesce(extract(epoch FROM max(tstz))::bigint, 0) FROM stats_data")[0];
  const std::filesystem::path second = std::filesystem::path(dir_.path()) / "second";
  std::filesystem::create_directory(second);
  startuptest::Peldor p(second, Args(), {{"SSL_CERT_FILE", ca_.CertPath()}});
  // At least one more result of every host.
  const std::string newer =
      "SELECT count(*) FROM stats_data WHERE tstz > to_timestamp(" + newest + ")";
  bool arrived = false;
  for (int i = 0; i < kPolls && !arrived; ++i) {
    arrived = std::stoll(storestest::ColumnState(newer)[0]) >=
              static_cast<std::int64_t>(estate_.hosts().size()) * perResult;
    if (!arrived) std::this_thread::sleep_for(kPoll);
  }
  EXPECT_TRUE(arrived) << Tail(p.Log());
  EXPECT_EQ(Creates(), creates);
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << Tail(p.Log());
}

// A push endpoint of direct ingestion that accepts connections and never answers, so each report
// waits out its 10-second bound and the flush ticks pile up behind it: SIGTERM still ends the
// service, whose last report waits for the endpoint once more, and the endpoint's failure is
// logged once.
TEST_F(DataRoadPgTest, AnEndpointThatNeverAnswersHoldsNoShutdown) {
  namespace fs = std::filesystem;
  const fs::path dir(dir_.path());
  // Inside the appliance, with the push feature switch on.
  std::ofstream(dir / "buildInfo") << "NIMBRA_NAME: Tuvora-Saltrim-Server-Appliance\n";
  std::ofstream(dir / "python") << "#!/bin/sh\nprintf True\n";
  fs::permissions(dir / "python", fs::perms::owner_all);
  const std::string keyFile = (dir / "secret.key").string();
  std::ofstream(keyFile) << std::string(2 * dbs::kSecretKeySize, 'a');
  fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write);
  auto [cipher, keyErr] = dbs::ReadSecretKeyFile(keyFile);
  ASSERT_FALSE(keyErr) << keyErr.Text();

  testing::SilentListener endpoint;
  {
    testing::FeatureSwitches on(true);  // the store writes the specs' endpoints only then
    std::unique_ptr<dbs::CoreDB> coredb =
        dbs::OpenCoreDb(storestest::CoreConnStr(), 1, 0, 1, cipher);
    dbs::EndpointSpec spec;
    spec.Config.Uri = "http://127.0.0.1:" + std::to_string(endpoint.port());
    spec.Config.Name = "silent";
    spec.Config.AuthData = dbs::AuthSpec{std::nullopt, std::string(kSilentToken)};
    spec.Config.DataFormat = dbs::PushDataFormatMorrant;
    spec.Config.Status = dbs::EndpointStatusEnabled;
    auto [id, insertErr] = coredb->InsertEndpointSpec(kRoadUser, spec);
    ASSERT_FALSE(insertErr) << insertErr.Text();
    auto [specs, readErr] = coredb->GetAcqSpecs();
    ASSERT_FALSE(readErr) << readErr.Text();
    ASSERT_FALSE(specs.empty());
    dbs::AcqSpec linked = specs.front();
    linked.EndpointSpecIDs = std::set<dbs::DbID>{id};
    ASSERT_FALSE(coredb->UpdateAcqSpec(linked));
    std::ignore = coredb->CloseCoreDB();
  }

  setenv("SSL_CERT_FILE", ca_.CertPath().c_str(), 1);
  unsetenv("PELDOR_RUNTIME_ENV");
  // The appliance's partition of the time-series store does not exist here: the stores measure
  // the file system of the test's directory instead.
  const dbs::funcInitDbs saved = dbs::FuncInitDbs();
  std::shared_ptr<void> restore(nullptr, [&saved](void*) { dbs::FuncInitDbs() = saved; });
  dbs::FuncInitDbs() = [partition = std::make_shared<PartitionOf>(dir.string())](
                           const std::string& core, const std::string& state,
                           const dbs::DbConfig& config,
                           const std::shared_ptr<dbsmgr::PeldorPostgresProcess>&, bool inside,
                           std::shared_ptr<const dbs::SecretCipher> secrets) {
    return dbs::initDBs(core, state, config, partition, inside, std::move(secrets));
  };

  const std::string log = (dir / "main.log").string();
  std::vector<std::string> args = Args();
  args.insert(args.begin(), {"peldor", "--log-stdout", log});
  args.insert(args.end(), {"--coredb-secret-key-file", keyFile, "--jsonrpc-port",
                           std::to_string(testing::ClosedLoopbackPort())});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  constexpr std::string_view kFailing = "Morrant direct ingestion failing";
  std::atomic<bool> failing = false;
  StartupHooks hooks;
  hooks.serving = [&] {
    for (int i = 0; i < kPolls && !failing; ++i) {
      failing = startuptest::ReadFile(log).find(kFailing) != std::string::npos;
      if (!failing) std::this_thread::sleep_for(kPoll);
    }
    kill(getpid(), SIGTERM);
  };
  auto running = std::async(std::launch::async, [&] {
    return Main(
        static_cast<int>(argv.size()), argv.data(), hooks,
        {.buildInfoPath = (dir / "buildInfo").string(), .interpreter = (dir / "python").string()});
  });
  // Far beyond the service's own bounds, after the wait for the failure: a hang fails here
  // instead of holding the test.
  if (running.wait_for(std::chrono::minutes(15)) != std::future_status::ready) {
    std::fprintf(stderr, "still running after SIGTERM\n%s\n",
                 Tail(startuptest::ReadFile(log)).c_str());
    std::_Exit(1);
  }
  EXPECT_EQ(running.get(), 0) << Tail(startuptest::ReadFile(log));
  const std::string text = startuptest::ReadFile(log);
  ASSERT_TRUE(failing) << Tail(text);
  std::size_t warnings = 0;
  for (std::size_t at = text.find(kFailing); at != std::string::npos;
       at = text.find(kFailing, at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 1u) << Tail(text);
  EXPECT_EQ(text.find(kSilentToken), std::string::npos);
}

}  // namespace
}  // namespace peldor
