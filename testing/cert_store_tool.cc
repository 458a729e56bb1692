/*
 * Steers a generated shell script through files in one private directory. The script looks for the
 * files sleep and fail at each run, so Sleep and Fail change later runs without rewriting it, and
 * Runs reads back the log it appends to.
 */
#include "testing/cert_store_tool.h"

#include <fstream>

namespace peldor::testing {

CertStoreTool::CertStoreTool(std::string cert_pem, std::string key_pem) {
  dir_.Write("cert.pem", cert_pem);
  dir_.Write("key.pem", key_pem, 0600);
  const std::string d = dir_.path();
  // The arguments are logged before anything else, so a run that is killed in its sleep or fails
  // still counts.
  path_ = dir_.Write("store-tool",
                     "#!/bin/sh\n"
                     "echo \"$*\" >> '" +
                         d +
                         "/runs'\n"
                         "if [ -f '" +
                         d +
                         "/sleep' ]; then sleep 60; fi\n"
                         "if [ -f '" +
                         d + "/fail' ]; then cat '" + d + "/fail' >&2; exit $(cat '" + d +
                         "/status'); fi\n"
                         "case \"$2\" in\n"
                         "  getcert) cat '" +
                         d +
                         "/cert.pem' ;;\n"
                         "  getkey) cat '" +
                         d +
                         "/key.pem' ;;\n"
                         "  *) echo \"unknown command $2\" >&2; exit 2 ;;\n"
                         "esac\n",
                     0755);
}

// The script takes the presence of fail as its signal, so status is written first and is there to
// read.
void CertStoreTool::Fail(int status, std::string error) {
  dir_.Write("status", std::to_string(status));
  dir_.Write("fail", error);
}

void CertStoreTool::Sleep() { dir_.Write("sleep", ""); }

std::vector<std::string> CertStoreTool::Runs() const {
  std::vector<std::string> runs;
  std::ifstream in(dir_.File("runs"));
  for (std::string line; std::getline(in, line);) runs.push_back(line);
  return runs;
}

}  // namespace peldor::testing
