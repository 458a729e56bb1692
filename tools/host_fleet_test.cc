// The simulated fleet program, run as a user runs it: many hosts in one process, answering over
// TLS what their estate file says.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "base/http/client/client.h"
#include "base/json/parse.h"
#include "testing/background.h"
#include "testing/qbx_estate.h"
#include "testing/temp_dir.h"

namespace peldor::testing {
namespace {

using ::testing::HasSubstr;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fleet program in a process of its own, stopped with SIGINT at the end.
class Fleet {
 public:
  // `open_files` limits the open files of the process (soft and hard).
  Fleet(const TempDir& dir, std::vector<std::string> args, std::optional<rlim_t> open_files = {})
      : estate_(dir.File("estate.json")), stderr_(dir.File("fleet.stderr")) {
    // Done before the fork, so the child finds its command line ready: the program's path becomes
    // argv[0], and its estate goes to the file that Estate() polls for.
    args.insert(args.begin(), {PELDOR_HOST_FLEET, "--estate-out", estate_});
    pid_ = fork();
    if (pid_ == 0) {
      dup2(open(stderr_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      // Soft and hard limit are set alike, so the program, which raises its soft limit to the hard
      // one, cannot get past `open_files`.
      if (open_files) {
        rlimit limit{*open_files, *open_files};
        setrlimit(RLIMIT_NOFILE, &limit);
      }
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
      // the test process; 127 is the shell's status for a command that cannot be run.
      _exit(127);
    }
  }
  // Kills and reaps a fleet the test left running, for instance after a failed ASSERT. A pid
  // already reaped may belong to another process by now, so it must not be signalled.
  ~Fleet() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The estate, once the program wrote it (bounded, so a fleet that cannot start fails the test).
  base::Result<QbxEstate> Estate() {
    // Waits at most 1200 x 100 ms, two minutes. The program writes the estate under a temporary
    // name first, so once the file exists it is complete and every host is listening.
    for (int i = 0; i < 1200 && !std::filesystem::exists(estate_); ++i) {
      // With WNOHANG this returns 0 while the program runs and its pid once it has ended. That
      // reaps it, hence waited_.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        waited_ = true;
        return {QbxEstate({.hosts = 0}), base::Error::New("the fleet ended: " + Stderr())};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return QbxEstate::Read(estate_);
  }

  // The exit status after SIGINT.
  int Stop() {
    // The program takes SIGINT in sigwait and returns 0 from main. Death by a signal is reported
    // as 128 plus its number, so it cannot pass for a clean stop. Call this only while the fleet
    // has not been reaped.
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string Stderr() const { return ReadAll(stderr_); }

 private:
  std::string estate_;
  std::string stderr_;
  pid_t pid_ = -1;
  // True once waitpid has collected the child; from then on pid_ must not be used.
  bool waited_ = false;
};

// The request is joined as plain text without escaping, so `input` must be a whole JSON object and
// the other arguments free of quotes. The token is the ticket a host accepts by default:
// "lifecycle-ticket-" and its own id.
std::string Invoke(std::string_view service, std::string_view operation, std::string_view input,
                   std::string_view host) {
  return R"({"method":"invoke","params":{"input":{"STRUCTURE":{"operation-input":)" +
         std::string(input) + R"(}},"serviceId":")" + std::string(service) +
         R"(","ctx":{"appCtx":{"opId":"op"},"securityCtx":{"schemeId":)"
         R"("com.tuvora.dwix.std.security.oauth","accessToken":"lifecycle-ticket-)" +
         std::string(host) + R"("}},"operationId":")" + std::string(operation) +
         R"("},"id":1,"jsonrpc":"2.0"})";
}

// A create spec with one instance of every VM counter of `estate` over every VM.
std::string EveryVmCounter(const QbxEstate& estate) {
  // Each VM-level counter becomes one instance with a chandle of its own, counted from 1;
  // host-level counters are skipped. The resource id "*" stands for every VM, so 25 VM counters
  // give 25 instances however many VMs there are.
  std::string instances;
  int chandle = 0;
  for (const auto& entry : estate.catalogue()->entries()) {
    if (entry.counter.level != QbxLevel::kVm) continue;
    instances +=
        (instances.empty() ? "" : ",") +
        std::string(R"({"STRUCTURE":{"com.tuvora.stats.provider.queries.stat_instance":)") +
        R"({"counter":")" + entry.counter.id + R"(","edition":1,"chandle":)" +
        std::to_string(++chandle) +
        R"(,"resource_ids":[{"STRUCTURE":{"map-entry":{"key":"vm","value":"*"}}}]}}})";
  }
  return R"({"spec":{"STRUCTURE":{"com.tuvora.stats.provider.queries.create_spec":)"
         R"({"view":"peldor","time_to_live":600,"instances":[)" +
         instances + "]}}}}";
}

// A test starts a Fleet, reads its estate, passes the estate's CA file to TrustCa, and only then
// calls Output, which needs the client made there.
class HostFleetTest : public ::testing::Test {
 protected:
  // "result"."output" of a call to `host` of `estate`.
  base::json::Value Output(const QbxEstateHost& host, std::string_view service,
                           std::string_view operation, std::string_view input) {
    base::http::ClientRequest request;
    request.method = "POST";
    request.url = "https://" + host.address + ":" + std::to_string(host.port) + "/stats";
    request.body = Invoke(service, operation, input, host.id);
    auto [res, err] = client_->Do(kCtx, std::move(request));
    EXPECT_FALSE(err) << err.Text();
    auto [answer, perr] = base::json::Parse(res.body);
    EXPECT_FALSE(perr) << res.body;
    const base::json::Value* result = answer.Find("result");
    const base::json::Value* output = result ? result->Find("output") : nullptr;
    // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value. The
    // result is copied because `answer` ends with this call.
    EXPECT_NE(output, nullptr) << res.body;
    return output ? *output : base::json::Value();
  }

  // The fleet makes a new certificate authority at each start, so the client has to be built from
  // the file of the running fleet.
  void TrustCa(const std::string& ca_file) {
    base::http::ClientTlsConfig tls;
    tls.roots = base::http::RootsMode::kPem;
    tls.roots_pem = ReadAll(ca_file);
    base::http::ClientConfig config;
    config.tls = std::make_shared<base::http::ClientTls>(std::move(tls));
    client_ = base::http::NewClient(std::move(config));
  }

  std::unique_ptr<base::http::Client> client_;
};

TEST_F(HostFleetTest, ServesTwoThousandHostsFromOneProcess) {
  TempDir dir;
  Fleet fleet(dir, {"--hosts", "2000", "--counters", "50", "--vms", "20", "--seed", "3"});
  auto [estate, err] = fleet.Estate();
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(estate.hosts().size(), 2000u);
  std::set<int> ports;
  for (const QbxEstateHost& host : estate.hosts()) ports.insert(host.port);
  EXPECT_EQ(ports.size(), 2000u) << "a port of its own for every host";
  EXPECT_TRUE(estate.lifecycle_tickets);
  TrustCa(estate.ca_file);

  std::vector<std::size_t> picked(estate.hosts().size());
  for (std::size_t i = 0; i < picked.size(); ++i) picked[i] = i;
  // A fixed seed keeps the sample of 20 hosts repeatable.
  std::shuffle(picked.begin(), picked.end(), std::mt19937(20240501));
  picked.resize(20);
  for (std::size_t i : picked) {
    const QbxEstateHost& host = estate.hosts()[i];
    base::json::Value list =
        Output(host, "com.tuvora.stats.provider.counters", "list", R"({"since":0})");
    // --counters 50 is split into 25 host and 25 VM counters, and the list holds both kinds.
    EXPECT_EQ(list.Find("registered")->items().size(), 50u) << host.id;
    base::json::Value created =
        Output(host, "com.tuvora.stats.provider.queries", "create", EveryVmCounter(estate));
    base::json::Value executed = Output(host, "com.tuvora.stats.provider.queries", "execute",
                                        R"({"query":")" + created.Find("query")->text() + R"("})");
    const auto& snapshots = executed.Find("snapshots")->items();
    // One snapshot for each of the 20 VMs, each with a value for each of the 25 VM counters.
    // ASSERT guards the index below.
    ASSERT_EQ(snapshots.size(), 20u) << host.id;
    EXPECT_EQ(snapshots[0].Find("values")->items().size(), 25u);
  }
  EXPECT_EQ(fleet.Stop(), 0);
  EXPECT_THAT(fleet.Stderr(), HasSubstr("2000 hosts (25 host and 25 VM counters, 20 VMs each"));
}

TEST_F(HostFleetTest, InAddressModeEveryHostHasAnAddressOfItsOwnOnOnePort) {
  TempDir dir;
  Fleet fleet(dir, {"--hosts", "40", "--counters", "4", "--vms", "2", "--address-mode"});
  auto [estate, err] = fleet.Estate();
  ASSERT_FALSE(err) << err.Text();
  std::set<std::string> addresses;
  for (const QbxEstateHost& host : estate.hosts()) {
    addresses.insert(host.address);
    EXPECT_EQ(host.port, estate.hosts()[0].port);
  }
  EXPECT_EQ(addresses.size(), 40u);
  EXPECT_EQ(estate.hosts()[39].address, "127.0.0.41");
  TrustCa(estate.ca_file);
  for (std::size_t i : {0u, 17u, 39u}) {
    const QbxEstateHost& host = estate.hosts()[i];
    base::json::Value list =
        Output(host, "com.tuvora.stats.provider.counters", "list", R"({"since":0})");
    EXPECT_EQ(list.Find("registered")->items().size(), 4u) << host.id;
  }
  EXPECT_EQ(fleet.Stop(), 0);
}

TEST_F(HostFleetTest, RefusesWhatItCannotServe) {
  // The three fleets share the directory. Each ends before it writes an estate, so Estate() cannot
  // pick up a file left by the one before, and the stderr file is truncated at each start.
  TempDir dir;
  {
    Fleet bad(dir, {"--hosts", "zero"});
    auto [unused, err] = bad.Estate();
    EXPECT_TRUE(err);
    EXPECT_THAT(bad.Stderr(), HasSubstr("usage: peldor-host-fleet"));
  }
  {
    // The last host would need port 65530 + 10 - 1 = 65539, above 65535.
    Fleet crowded(dir, {"--hosts", "10", "--base-port", "65530"});
    auto [unused, err] = crowded.Estate();
    EXPECT_TRUE(err);
    EXPECT_THAT(crowded.Stderr(), HasSubstr("10 hosts do not fit in the ports from 65530"));
  }
  {
    // 500 hosts plus 256 spare descriptors make 756, and the hard limit of 300 leaves no room to
    // raise the soft one.
    Fleet limited(dir, {"--hosts", "500"}, 300);
    auto [unused, err] = limited.Estate();
    EXPECT_TRUE(err);
    EXPECT_THAT(limited.Stderr(),
                HasSubstr("500 hosts need about 756 open files, but the limit is 300"));
  }
}

}  // namespace
}  // namespace peldor::testing
