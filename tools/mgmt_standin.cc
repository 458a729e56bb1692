// A stand-in management server for the quick start (scripts/run.sh): the stand-in peer of the
// tests (testing/mgmt_server.h) on 127.0.0.1, with a small simulated estate of one datacenter,
// three hosts and a few virtual machines, and one demo account for the SOAP and REST logins.
//
//   PELDOR_DEMO_PASSWORD=... peldor-mgmt-standin --port-file FILE [--user NAME]
//
// The password comes only from the environment, so it is on no command line and no output. Once
// serving, the program writes its port to FILE (a new file, put in place whole) and runs until
// SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "testing/mgmt_estate.h"
#include "testing/mgmt_server.h"

namespace {

using peldor::testing::MgmtEstate;
using peldor::testing::MgmtHost;
using peldor::testing::MgmtRef;

constexpr std::string_view kVersions =
    "<namespaces version=\"1.0\"><namespace><name>urn:dal25</name><version>7.0.3.0</version>"
    "</namespace></namespaces>";

int Usage() {
  std::fprintf(stderr,
               "usage: PELDOR_DEMO_PASSWORD=... peldor-mgmt-standin --port-file FILE "
               "[--user NAME]\n");
  return 2;
}

// Hosts on loopback addresses, so nothing the service derives from them leaves the machine.
void AddEstate(MgmtEstate& estate) {
  auto [datacenter, hostFolder] = estate.AddDatacenter(estate.Root(), "datacenter-2", "demo-dc");
  MgmtRef cluster = estate.AddCluster(hostFolder, "domain-c7", "demo-cluster");
  for (int i = 1; i <= 3; ++i) {
    MgmtHost host;
    host.id = "host-1" + std::to_string(i);
    host.name = "qbx-0" + std::to_string(i) + ".demo.test";
    host.management = {{"127.0.1." + std::to_string(i)}};
    host.boot_time = "2024-05-01T08:00:00Z";
    MgmtRef ref = estate.AddHost(cluster, host);
    for (int v = 1; v <= 2; ++v) {
      std::string id = "vm-" + std::to_string(i) + std::to_string(v);
      estate.AddVm(id, ref, "uuid-" + id);
    }
  }
}

bool WritePort(const std::string& file, int port) {
  const std::string partial = file + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << port << "\n";
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, file, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  std::string portFile;
  std::string user = "peldor-demo";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--port-file") {
      portFile = argv[++i];
    } else if (arg == "--user") {
      user = argv[++i];
    } else {
      return Usage();
    }
  }
  const char* password = std::getenv("PELDOR_DEMO_PASSWORD");
  if (portFile.empty() || password == nullptr || *password == '\0') return Usage();

  // Blocked before the server's threads start, so they inherit the mask and sigwait below is
  // the only receiver.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  peldor::testing::MgmtServer server;
  server.SetServiceVersions("dal", std::string(kVersions));
  server.SetAccount(user, password);
  server.Rest().SetAccount(user, password);
  MgmtEstate estate(server.Inventory());
  AddEstate(estate);

  if (!WritePort(portFile, server.Port())) {
    std::fprintf(stderr, "peldor-mgmt-standin: cannot write %s\n", portFile.c_str());
    return 1;
  }
  std::fprintf(stderr, "peldor-mgmt-standin: serving %s as user %s\n", server.Url().c_str(),
               user.c_str());
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
