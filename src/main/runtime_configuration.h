// Builds the process's configuration record from the command line, the configuration file and,
// inside the appliance, the port file.
#pragma once

#include <optional>
#include <string>

#include "base/errors/error.h"
#include "main/command_line.h"
#include "main/config.h"
#include "util/appliance.h"

namespace peldor {

// A configuration file that holds a secret (the management server's password, a connection
// string with a password) although its group, others or another user may read or change it.
// Start-up warns of it once its loggers exist; the service runs all the same.
struct ExposedConfigFile {
  std::string path;
  // The permission bits in octal, as chmod takes them ("0644").
  std::string mode;
  // The keys that hold the secrets, comma-separated.
  std::string keys;
  // What is open about the file.
  std::string reason;
};

// Parses the command line into the given servers' options and the main groups, reads the
// configuration file and (outside the agent environment, when `appliance` names the appliance's
// build-info file) the port file, and returns the merged record. A help request or a
// command-line error ends the process here, with status 0 or 1. `exposed`, when given, receives
// what loadConfig found.
base::Result<peldorConfig> runtimeConfiguration(
    int argc, const char* const* argv, const ServerOptionSets& servers,
    const util::ApplianceSettings& appliance, std::optional<ExposedConfigFile>* exposed = nullptr);

// The record read from the JSON file named by `configPath` (untrimmed; nothing is read when it
// is blank), with the management server defaulting to "localhost" port 443. The file is refused
// when it is no regular file, larger than 4 MiB, unreadable, not JSON or holds a value of the
// wrong type. `exposed`, when given, is set when the file holds a secret and is not private.
base::Result<peldorConfig> loadConfig(const std::string& configPath,
                                      std::optional<ExposedConfigFile>* exposed = nullptr);

// Inside the appliance, when the JSON-RPC server has no port yet, takes the port of the first
// rule of the port file `portFile`. Outside the appliance, or with a port given, does nothing.
base::Error loadPort(jsonrpc::ServerOptions& server, const std::string& portFile,
                     const util::ApplianceSettings& appliance);

}  // namespace peldor
