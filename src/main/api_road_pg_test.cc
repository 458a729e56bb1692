// The data road through the API, end to end in this test's process: a fleet of simulated QBX
// hosts, the management stand-in whose inventory holds it and whose demo user may call the API,
// and the service (peldor::Main) with the shipped API metadata. A client with a session creates a
// spec through the API and reads the samples back through it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/json/parse.h"
#include "base/proc/signal_hub.h"
#include "dbs/stores_test_db_util.h"
#include "main/peldor_process_test_util.h"
#include "main/service_args_test_util.h"
#include "main/startup.h"
#include "testing/mgmt_api_user.h"
#include "testing/mgmt_estate.h"
#include "testing/mgmt_login.h"
#include "testing/mgmt_server.h"
#include "testing/qbx_estate.h"
#include "testing/qbx_estate_inventory.h"
#include "testing/qbx_host.h"
#include "testing/qbx_values.h"
#include "testing/temp_dir.h"
#include "testing/tls_ca.h"
#include "tools/dwix_client.h"
#include "tools/road_counter_sets.h"

namespace peldor {
namespace {

namespace storestest = dbs::storestest;

// The same name and password open the management account, receive the API grant and go into the
// service's arguments, so the three must agree.
constexpr std::string_view kUser = "peldor-api";
constexpr std::string_view kPassword = "api-Pa55-never-logged";

// A port of 127.0.0.1 nobody listens on now.
int FreePort() {
  // The address leaves the port at 0, which asks the kernel for a free one; getsockname then reads
  // the number it chose. The socket is closed before returning so that the service can bind the
  // port itself.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  // The port is stored in network byte order and must be turned round for use as a number.
  return ntohs(addr.sin_port);
}

// Keeps the last 20000 bytes for failure messages: a log of 25000 bytes is cut from 5000 on, and
// one of 300 is returned whole. The size is compared first because the unsigned subtraction would
// wrap for a short log.
std::string LogTail(const std::string& log) {
  return log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
}

// Sets up everything the service talks to, while the service itself is started by the test.
// Members are built in declaration order and destroyed in reverse, and several depend on that.
class ApiRoadPgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    dbs_ = std::make_unique<storestest::StoresTestDbs>();
    // Clears the provider rows before the service starts, so that none left in the store take part
    // in the test.
    storestest::ExecState("DELETE FROM provider");
    // The estate's settings are made before it is served and before it is entered in the
    // inventory, since both steps take the estate as it then stands.
    estate_.ca_file = ca_.CertPath();
    estate_.lifecycle_tickets = true;
    ASSERT_FALSE(estate_.ServeOn(hosts_)) << "the fleet serves";
    testing::OpenMgmtAccount(mgmt_, std::string(kUser), std::string(kPassword));
    testing::MgmtEstate inventory(mgmt_.Inventory());
    testing::AddQbxEstate(inventory, estate_);
    // Grants the account opened above its rights from the same metadata file the service ships
    // with. On an error the set-up ends here and user_ stays null.
    auto [user, err] =
        testing::MgmtApiUser::Grant(mgmt_, std::string(kUser), startuptest::kMetadataFile);
    ASSERT_FALSE(err) << err.Text();
    user_ = std::move(user);
  }

  // The program name comes first, as in a real argv. The JSON-RPC port is the one the test's
  // client uses later.
  std::vector<std::string> Args(const std::string& log) const {
    std::vector<std::string> args = {"peldor", "--log-stdout", log};
    const std::vector<std::string> service =
        startuptest::ServiceArgs(mgmt_.Port(), std::string(kUser), std::string(kPassword));
    args.insert(args.end(), service.begin(), service.end());
    args.insert(args.end(),
                {"--jsonrpc-host", "127.0.0.1", "--jsonrpc-port", std::to_string(port_)});
    return args;
  }

  // A call's answer, failing the test when the call itself failed.
  tools::DwixAnswer Call(tools::DwixClient& client, const std::string& service,
                         const std::string& operation, const std::string& input) {
    // Two kinds of failure are kept apart: an error of the call itself fails the test, while an
    // error the API answers with is left in the answer's error field for the caller to check.
    auto [answer, err] = client.Call(service, operation, input);
    EXPECT_FALSE(err) << err.Text();
    return answer;
  }

  // Must stay the first member: threads inherit the signal mask of the thread that starts them, so
  // the hub has to take over the signals before another member can start a thread.
  struct signalsToTheHub {
    signalsToTheHub() { base::proc::SignalHub::Process(); }
  } signals_;
  testing::TempDir dir_;
  std::unique_ptr<storestest::StoresTestDbs> dbs_;
  // Declared before the hosts, which keep to this authority by its address and so must be
  // destroyed before it.
  testing::TestCa ca_{"api road fleet ca"};
  testing::QbxHosts hosts_{{.ca = &ca_}};
  testing::QbxEstate estate_{{.hosts = 2, .host_counters = 5, .vm_counters = 5, .vms = 2}};
  testing::MgmtServer mgmt_;
  std::unique_ptr<testing::MgmtApiUser> user_;
  // Chosen once per test, so that the arguments and the client's URL name the same port.
  int port_ = FreePort();
};

TEST_F(ApiRoadPgTest, ASpecCreatedThroughTheApiBecomesPointsReadThroughIt) {
  const std::string log = (std::filesystem::path(dir_.path()) / "main.log").string();
  // A value inherited from the caller's environment could send start-up down the road of the agent
  // environment.
  unsetenv("PELDOR_RUNTIME_ENV");
  // OpenSSL takes its default authorities from this variable, so the fleet's certificates can be
  // verified inside this process.
  setenv("SSL_CERT_FILE", ca_.CertPath().c_str(), 1);
  const std::string host = estate_.hosts()[0].id;

  std::vector<std::string> args = Args(log);
  // These pointers lead into the strings of args, which must neither change nor go away until Main
  // returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  StartupHooks hooks;
  // The checks run inside this hook while the service is up. A failed ASSERT leaves only the hook,
  // yet the guard's deleter runs on that way out too, even for its null pointer, and sends the
  // SIGTERM that lets Main return.
  hooks.serving = [&] {
    // The service stops however the checks end.
    std::shared_ptr<void> stop(nullptr, [](void*) { kill(getpid(), SIGTERM); });
    tools::DwixClient client("http://127.0.0.1:" + std::to_string(port_) + "/");
    client.UseBearer(user_->BearerAssertion());
    // The API may begin to listen after the other servers.
    tools::DwixAnswer session;
    // Only "service unavailable" is worth another try; success or a different error ends the loop
    // at once. The waits add up to at most 120 times 500 ms, a minute.
    for (int i = 0; i < 120; ++i) {
      session = Call(client, "com.tuvora.kivra.session", "create", "{}");
      if (session.error != "com.tuvora.dwix.std.errors.service_unavailable") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_EQ(session.error, "") << session.json << LogTail(startuptest::ReadFile(log));
    // The answer is a JSON string, so it is parsed to get the session id without its quotes.
    auto [id, perr] = base::json::Parse(session.json);
    ASSERT_TRUE(!perr && id.IsString()) << session.json;
    client.UseSession(std::string(id.text()));

    // A create without its spec is refused, naming the record it expected.
    tools::DwixAnswer refused = Call(client, "com.tuvora.peldor.acq_specs", "create", "{}");
    EXPECT_EQ(refused.error, "com.tuvora.dwix.std.errors.invalid_argument") << refused.json;
    EXPECT_NE(refused.json.find("Expected a value of type 'STRUCTURE', but received a value of "
                                "type 'nil'"),
              std::string::npos)
        << refused.json;

    // The host counters of the stored sets, on host 1.
    tools::DwixAnswer sets = Call(client, "com.tuvora.peldor.counter_sets", "list", "{}");
    ASSERT_EQ(sets.error, "") << sets.json;
    auto [list, lerr] = base::json::Parse(sets.json);
    ASSERT_FALSE(lerr) << sets.json;
    // The set is chosen from what the service lists, so the spec names an id that exists in this
    // database.
    auto [chosen, cerr] = tools::ChooseRoadCounterSets(list);
    ASSERT_FALSE(cerr) << sets.json;
    tools::DwixAnswer created =
        Call(client, "com.tuvora.peldor.acq_specs", "create",
             R"({"acq_spec":{"counters":{"set_id":")" + chosen.host +
                 R"("},"resources":[{"type":"HOST","id_value":")" + host +
                 R"(","scheme":"moid","predicate":"EQUAL"}],"interval":10}})");
    ASSERT_EQ(created.error, "") << created.json;

    // The filter names the same host as the spec; for an id "h1" it would read "type.HOST=h1".
    const std::string query =
        R"({"filter":{"resources":["type.HOST=)" + host + R"("],"order":"true"}})";
    base::json::Value points;
    // Samples take a while to arrive, so both an error answer and an empty page lead to another
    // try, up to 120 with a second between them. An answer that is not JSON ends the checks at
    // once.
    for (int i = 0; i < 120; ++i) {
      tools::DwixAnswer answer = Call(client, "com.tuvora.peldor.data", "query_data_points", query);
      if (answer.error.empty()) {
        auto [page, err] = base::json::Parse(answer.json);
        ASSERT_FALSE(err) << answer.json;
        const base::json::Value* found = page.Find("data_points");
        if (found != nullptr && !found->items().empty()) {
          points = *found;
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ASSERT_FALSE(points.items().empty()) << LogTail(startuptest::ReadFile(log));
    // Each point is checked against the formula the simulated host uses: the counter is looked up
    // by its id, and the expected value is worked out anew from the seed, the counter's value
    // number and the point's own timestamp.
    for (const base::json::Value& p : points.items()) {
      const std::string cid(p.Find("cid")->text());
      const testing::QbxCatalogue::Entry* e = estate_.catalogue()->Find(cid);
      ASSERT_NE(e, nullptr) << cid;
      auto [ts, terr] = p.Find("ts")->Int64();
      auto [val, verr] = p.Find("val")->Float64();
      ASSERT_FALSE(terr || verr);
      EXPECT_EQ(val,
                testing::QbxSampleValue(estate_.size().seed, 1, e->counter.value_number, 0, ts))
          << cid << " at " << ts;
    }

    // The telemetry operation lists the sampling manager's and the provider manager's telemetry,
    // and no name that only told a benchmark how the road fared.
    tools::DwixAnswer telemetry = Call(client, "com.tuvora.peldor.telemetry", "get", "{}");
    ASSERT_EQ(telemetry.error, "") << telemetry.json;
    for (const char* listed : {"sm:queries_to_execute", "ppm:events_dropped_count"}) {
      EXPECT_NE(telemetry.json.find(listed), std::string::npos) << listed << telemetry.json;
    }
    for (const char* gone : {"sm:executions_in_progress", "sm:last_second_handled",
                             "ppm:events_handed_over_late_count", "sm:executions_refused_count"}) {
      EXPECT_EQ(telemetry.json.find(gone), std::string::npos) << gone << telemetry.json;
    }

    // Repeats the query that has just returned points, so the refusal can come only from the
    // dropped credentials.
    client.UseNoScheme();
    EXPECT_EQ(Call(client, "com.tuvora.peldor.data", "query_data_points", query).error,
              "com.tuvora.dwix.std.errors.unauthenticated");
  };
  // Returns after the hook's signal, and 0 means an orderly stop. The build info path names a file
  // the test never writes.
  EXPECT_EQ(Main(static_cast<int>(argv.size()), argv.data(), hooks,
                 {.buildInfoPath = (std::filesystem::path(dir_.path()) / "none").string()}),
            0);
}

}  // namespace
}  // namespace peldor
