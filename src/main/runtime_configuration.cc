#include "main/runtime_configuration.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/json/decode.h"
#include "base/reflect/type_of.h"
#include "main/merge_options.h"
#include "util/appliance.h"
#include "util/trim_space.h"

namespace peldor {

PELDOR_RECORD(dwixPortRule, "main", PELDOR_FIELD(Name, R"(json:"name")"),
              PELDOR_FIELD(Port, R"(json:"port")"))
PELDOR_RECORD(dwixPortInternal, "main", PELDOR_FIELD(Rules, R"(json:"rules")"))
PELDOR_RECORD(dwixPort, "main", PELDOR_FIELD(InternalPorts, R"(json:"internal-ports")"))

namespace {

base::Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {"", base::Error::New("open " + path + ": " + std::strerror(errno))};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return {"", base::Error::New("read " + path + ": input/output error")};
  return {text.str(), {}};
}

}  // namespace

base::Result<peldorConfig> loadConfig(const std::string& configPath) {
  peldorConfig config;
  if (!util::TrimSpace(configPath).empty()) {
    auto [text, err] = ReadFile(configPath);
    if (err) return {config, err};
    if (base::Error derr = base::json::Unmarshal(text, config)) return {config, derr};
  }
  if (config.SltHost.empty()) config.SltHost = "localhost";
  if (config.SltPort == 0) config.SltPort = 443;
  return {config, {}};
}

base::Error loadPort(jsonrpc::ServerOptions& server, const std::string& portFile) {
  if (server.JsonrpcPort != 0) return {};
  auto [inside, err] = util::IsAppliance();
  if (err) return err;
  if (!inside) return {};
  auto [text, rerr] = ReadFile(portFile);
  if (rerr) return rerr;
  dwixPort ports;
  if (base::Error derr = base::json::Unmarshal(text, ports)) return derr;
  if (ports.InternalPorts.Rules.empty()) {
    return base::Error::New("port file " + portFile + " has no rule in internal-ports");
  }
  server.JsonrpcPort = ports.InternalPorts.Rules.front().Port;
  return {};
}

base::Result<peldorConfig> runtimeConfiguration(int argc, const char* const* argv,
                                                const ServerOptionSets& servers) {
  MainOptions options;
  ParseOutcome outcome = ParseCommandLine(argc, argv, servers, options);
  if (outcome.exit_status >= 0) std::exit(outcome.exit_status);

  auto [config, err] = loadConfig(options.Config);
  if (err) return {config, err};
  if (servers.jsonrpc != nullptr) {
    if (base::Error perr = loadPort(*servers.jsonrpc, options.PeldorAppliancePortFile)) {
      return {config, perr};
    }
  }
  mergeOptions(options.values, config);
  return {config, {}};
}

}  // namespace peldor
