// A stand-in for the appliance's certificate-store tool: a shell script written into a private
// temporary directory. Called as "<tool> entry getcert|getkey --store S --alias A", it records
// its arguments (one line per run) and prints the certificate or the key it was given; it can
// instead be made to write an error and exit with a status, or to sleep until killed.
//
// Not safe for changes from several threads at once; the script itself may run concurrently.
#pragma once

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace peldor::testing {

class CertStoreTool {
 public:
  CertStoreTool(std::string cert_pem, std::string key_pem);

  // The script's path.
  const std::string& Path() const { return path_; }
  // Later runs write `error` to standard error and exit with `status`.
  void Fail(int status, std::string error);
  // Later runs sleep for a minute before answering (until killed).
  void Sleep();
  // The arguments of every run so far, each run's joined by spaces, in order.
  std::vector<std::string> Runs() const;

 private:
  TempDir dir_;
  std::string path_;
};

}  // namespace peldor::testing
