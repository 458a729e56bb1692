// A stand-in management server for the quick start (scripts/run.sh): the stand-in peer of the
// tests (testing/mgmt_server.h) on 127.0.0.1, whose inventory holds the hosts and virtual
// machines of a simulated fleet's estate file (written by peldor-host-fleet, laid out as
// testing/qbx_estate_inventory.h says; without one, no host), and one demo account for the SOAP
// and REST logins.
//
//   PELDOR_DEMO_PASSWORD=... peldor-mgmt-standin --port-file FILE [--user NAME] [--estate FILE]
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
#include "testing/qbx_estate.h"
#include "testing/qbx_estate_inventory.h"

namespace {

using peldor::testing::MgmtEstate;
using peldor::testing::QbxEstate;

constexpr std::string_view kVersions =
    "<namespaces version=\"1.0\"><namespace><name>urn:dal25</name><version>7.0.3.0</version>"
    "</namespace></namespaces>";

int Usage() {
  std::fprintf(stderr,
               "usage: PELDOR_DEMO_PASSWORD=... peldor-mgmt-standin --port-file FILE "
               "[--user NAME] [--estate FILE]\n");
  return 2;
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
  std::string estateFile;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--port-file") {
      portFile = argv[++i];
    } else if (arg == "--user") {
      user = argv[++i];
    } else if (arg == "--estate") {
      estateFile = argv[++i];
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
  MgmtEstate inventory(server.Inventory());
  if (!estateFile.empty()) {
    auto [fleet, err] = QbxEstate::Read(estateFile);
    if (err) {
      std::fprintf(stderr, "peldor-mgmt-standin: %s\n", err.Text().c_str());
      return 1;
    }
    peldor::testing::AddQbxEstate(inventory, fleet);
  }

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
