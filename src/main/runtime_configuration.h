// Builds the process's configuration record from the command line, the configuration file and,
// inside the appliance, the port file.
#pragma once

#include <string>

#include "base/errors/error.h"
#include "main/command_line.h"
#include "main/config.h"

namespace peldor {

// Parses the command line into the given servers' options and the main groups, reads the
// configuration file and (outside the agent environment) the port file, and returns the merged
// record. A help request or a command-line error ends the process here, with status 0 or 1.
base::Result<peldorConfig> runtimeConfiguration(int argc, const char* const* argv,
                                                const ServerOptionSets& servers);

// The record read from the JSON file named by `configPath` (untrimmed; nothing is read when it
// is blank), with the management server defaulting to "localhost" port 443.
base::Result<peldorConfig> loadConfig(const std::string& configPath);

// Inside the appliance, when the JSON-RPC server has no port yet, takes the port of the first
// rule of the port file `portFile`. Outside the appliance, or with a port given, does nothing.
base::Error loadPort(jsonrpc::ServerOptions& server, const std::string& portFile);

}  // namespace peldor
