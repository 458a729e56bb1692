// The command line of the peldor program: the top-level options of the API server that the
// environment uses, the "General Rest server Options" outside the agent environment, and the
// groups of the main program. Parsing fills the server objects' option records and a record of
// the main options shaped like the configuration record, where zero or empty means "not given".
#pragma once

#include <string>
#include <vector>

#include "jsonrpc/server_options.h"
#include "main/config.h"
#include "oaprestserver/restapi/server_options.h"
#include "rest/restapi/server_options.h"

namespace peldor {

// The option records of the API servers that exist in this environment: in the agent
// environment only `oaprest`, otherwise `jsonrpc` and `rest`.
struct ServerOptionSets {
  jsonrpc::ServerOptions* jsonrpc = nullptr;
  rest::restapi::ServerOptions* rest = nullptr;
  oaprestserver::restapi::ServerOptions* oaprest = nullptr;
};

struct MainOptions {
  // The values of the main groups' options, with the configuration record's field names.
  peldorConfig values;
  // Options with no field in the configuration record.
  std::string Config;
  std::string PeldorAppliancePortFile;
  // Words on the command line that are not options; they are ignored.
  std::vector<std::string> Stray;
};

struct ParseOutcome {
  // -1: carry on. Otherwise the process ends with this status: 0 after the help text (written
  // to `out`), 1 after a command-line error (its message written to `err`).
  int exit_status = -1;
};

// Parses argv (the program name first). Help and error texts go to the given streams.
ParseOutcome ParseCommandLine(int argc, const char* const* argv, const ServerOptionSets& servers,
                              MainOptions& options, std::FILE* out = stdout,
                              std::FILE* err = stderr);

}  // namespace peldor
