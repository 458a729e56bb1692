// A stand-in management server for the quick start (scripts/run.sh): the stand-in peer of the
// tests (testing/mgmt_server.h) on 127.0.0.1, whose inventory holds the hosts and virtual
// machines of a simulated fleet's estate file (written by peldor-host-fleet, laid out as
// testing/qbx_estate_inventory.h says; without one, no host), and one demo account for the SOAP
// and REST logins.
//
//   PELDOR_DEMO_PASSWORD=... peldor-mgmt-standin --port-file FILE [--user NAME] [--estate FILE]
//                            [--api-metadata FILE --bearer-out FILE]
//
// The password comes only from the environment, so it is on no command line and no output. With
// --api-metadata (the service's API metadata file) the demo account may also call the service's
// API: it holds every privilege the file names, token exchanges answer for it, and its bearer SAML
// assertion is written to the --bearer-out file, readable by its owner only. Once serving, the
// program writes its port to FILE (a new file, put in place whole) and runs until SIGINT or
// SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "testing/mgmt_api_user.h"
#include "testing/mgmt_estate.h"
#include "testing/mgmt_login.h"
#include "testing/mgmt_server.h"
#include "testing/qbx_estate.h"
#include "testing/qbx_estate_inventory.h"

namespace {

using peldor::testing::MgmtEstate;
using peldor::testing::QbxEstate;

int Usage() {
  std::fprintf(stderr,
               "usage: PELDOR_DEMO_PASSWORD=... peldor-mgmt-standin --port-file FILE "
               "[--user NAME] [--estate FILE] [--api-metadata FILE --bearer-out FILE]\n");
  return 2;
}

// Writes `text` to a new `file`, put in place whole; readable by its owner only when `secret`.
bool WriteWhole(const std::string& file, const std::string& text, bool secret) {
  const std::string partial = file + ".partial";
  std::error_code ec;
  std::filesystem::remove(partial, ec);
  const int fd =
      open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secret ? 0600 : 0644);
  if (fd < 0) return false;
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const bool whole = close(fd) == 0 && written == text.size();
  if (whole) std::filesystem::rename(partial, file, ec);
  return whole && !ec;
}

}  // namespace

int main(int argc, char** argv) {
  std::string portFile;
  std::string user = "peldor-demo";
  std::string estateFile;
  std::string metadataFile;
  std::string bearerFile;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--port-file") {
      portFile = argv[++i];
    } else if (arg == "--user") {
      user = argv[++i];
    } else if (arg == "--estate") {
      estateFile = argv[++i];
    } else if (arg == "--api-metadata") {
      metadataFile = argv[++i];
    } else if (arg == "--bearer-out") {
      bearerFile = argv[++i];
    } else {
      return Usage();
    }
  }
  const char* password = std::getenv("PELDOR_DEMO_PASSWORD");
  if (portFile.empty() || password == nullptr || *password == '\0') return Usage();
  if (metadataFile.empty() != bearerFile.empty()) return Usage();

  // Blocked before the server's threads start, so they inherit the mask and sigwait below is
  // the only receiver.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  peldor::testing::MgmtServer server;
  peldor::testing::OpenMgmtAccount(server, user, password);
  MgmtEstate inventory(server.Inventory());
  if (!estateFile.empty()) {
    auto [fleet, err] = QbxEstate::Read(estateFile);
    if (err) {
      std::fprintf(stderr, "peldor-mgmt-standin: %s\n", err.Text().c_str());
      return 1;
    }
    peldor::testing::AddQbxEstate(inventory, fleet);
  }

  std::unique_ptr<peldor::testing::MgmtApiUser> apiUser;
  if (!metadataFile.empty()) {
    auto [granted, err] = peldor::testing::MgmtApiUser::Grant(server, user, metadataFile);
    if (err) {
      std::fprintf(stderr, "peldor-mgmt-standin: %s\n", err.Text().c_str());
      return 1;
    }
    apiUser = std::move(granted);
    if (!WriteWhole(bearerFile, apiUser->BearerAssertion(), true)) {
      std::fprintf(stderr, "peldor-mgmt-standin: cannot write %s\n", bearerFile.c_str());
      return 1;
    }
  }

  if (!WriteWhole(portFile, std::to_string(server.Port()) + "\n", false)) {
    std::fprintf(stderr, "peldor-mgmt-standin: cannot write %s\n", portFile.c_str());
    return 1;
  }
  std::fprintf(stderr, "peldor-mgmt-standin: serving %s as user %s\n", server.Url().c_str(),
               user.c_str());
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
