// The management server's address and credentials, built once by start-up from the merged
// configuration and shared, read-only, by every component that talks to the server. The password
// is a secret: never log this record.
#pragma once

#include <string>

namespace peldor::sltservices {

struct SltSa {
  std::string Host;
  int Port = 0;
  std::string UserName;
  std::string Password;
};

}  // namespace peldor::sltservices
