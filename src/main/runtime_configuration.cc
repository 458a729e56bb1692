/*
 * The command line is parsed first because it names the settings file. The file is then decoded
 * into the record, defaults fill what it left empty, and the options are merged last so that a
 * given option can replace both. The JSON-RPC port travels apart from the record: it goes into the
 * caller's server options, which parsing has already written to. Both JSON files pass through one
 * reader that limits their size.
 */
#include "main/runtime_configuration.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/io/regular_file.h"
#include "base/json/decode.h"
#include "base/reflect/type_of.h"
#include "base/strings/strings.h"
#include "dbs/dbpq/conn_str.h"
#include "main/merge_options.h"
#include "util/appliance.h"

namespace peldor {

PELDOR_RECORD(dwixPortRule, "main", PELDOR_FIELD(Name, R"(json:"name")"),
              PELDOR_FIELD(Port, R"(json:"port")"))
PELDOR_RECORD(dwixPortInternal, "main", PELDOR_FIELD(Rules, R"(json:"rules")"))
PELDOR_RECORD(dwixPort, "main", PELDOR_FIELD(InternalPorts, R"(json:"internal-ports")"))

namespace {

// The configuration file and the port file are small; anything larger was named by mistake.
constexpr size_t kMaxConfigFileBytes = 4 << 20;
constexpr size_t kMaxPortFileBytes = 1 << 20;

// Decodes a settings file's JSON into `record`; the error starts with the file's path.
template <class T>
base::Error readJsonFile(const std::string& path, size_t maxBytes, T& record,
                         base::io::RegularFileInfo* info = nullptr) {
  auto [text, err] = base::io::ReadRegularFile(path, {.maxBytes = maxBytes}, info);
  // A read error already begins with the path and goes out unchanged; the decoder sees only the
  // text, so its error gets the path here.
  if (err) return err;
  if (base::Error derr = base::json::Unmarshal(text, record)) {
    return base::Error::New(path + ": " + derr.Text());
  }
  return {};
}

// The keys of the file's secrets: the management server's password and connection strings that
// hold a password.
std::vector<std::string> secretKeys(const peldorConfig& config) {
  std::vector<std::string> keys;
  if (!config.SltPassword.empty()) keys.emplace_back("slt_pwd");
  if (dbs::connStrHasPassword(config.PostgresCoredb)) keys.emplace_back("postgres_coredb");
  if (dbs::connStrHasPassword(config.PostgresSttdb)) keys.emplace_back("postgres_sttdb");
  return keys;
}

}  // namespace

base::Result<peldorConfig> loadConfig(const std::string& configPath,
                                      std::optional<ExposedConfigFile>* exposed) {
  peldorConfig config;
  if (!base::strings::TrimSpace(configPath).empty()) {
    base::io::RegularFileInfo info;
    if (base::Error err = readJsonFile(configPath, kMaxConfigFileBytes, config, &info)) {
      return {config, err};
    }
    // A secret in a file others can read is worth saying, not worth stopping a working set-up.
    if (const std::vector<std::string> keys = secretKeys(config); !keys.empty()) {
      // The error serves only as the reason text and is never returned. Nothing resets the
      // caller's optional when the file is private, so it has to be empty on entry.
      base::Error err = base::io::PrivateFileError(info, geteuid());
      if (err && exposed != nullptr) {
        *exposed = ExposedConfigFile{.path = configPath,
                                     .mode = fmt::format("{:04o}", info.mode),
                                     .keys = fmt::format("{}", fmt::join(keys, ", ")),
                                     .reason = err.Text()};
      }
    }
  }
  // Defaults come after decoding, so an explicit zero counts as absent: {"slt_port":0} gives 443.
  if (config.SltHost.empty()) config.SltHost = "localhost";
  if (config.SltPort == 0) config.SltPort = 443;
  return {config, {}};
}

base::Error loadPort(jsonrpc::ServerOptions& server, const std::string& portFile,
                     const util::ApplianceSettings& appliance) {
  // This test comes before any file is looked at, so with a port given even a missing port file
  // does no harm.
  if (server.JsonrpcPort != 0) return {};
  auto [inside, err] = util::IsAppliance(appliance);
  if (err) return err;
  if (!inside) return {};
  dwixPort ports;
  if (base::Error rerr = readJsonFile(portFile, kMaxPortFileBytes, ports)) return rerr;
  if (ports.InternalPorts.Rules.empty()) {
    return base::Error::New(portFile + ": no rule in internal-ports");
  }
  // The first rule counts whatever its name: ports 12345 and 1 give 12345. The check above keeps
  // front() off an empty list, where it is undefined.
  server.JsonrpcPort = ports.InternalPorts.Rules.front().Port;
  return {};
}

base::Result<peldorConfig> runtimeConfiguration(int argc, const char* const* argv,
                                                const ServerOptionSets& servers,
                                                const util::ApplianceSettings& appliance,
                                                std::optional<ExposedConfigFile>* exposed) {
  MainOptions options;
  ParseOutcome outcome = ParseCommandLine(argc, argv, servers, options);
  // A negative status means carry on. std::exit does not run the destructors of this function's
  // locals or its callers'.
  if (outcome.exit_status >= 0) std::exit(outcome.exit_status);

  auto [config, err] = loadConfig(options.Config, exposed);
  if (err) return {config, err};
  // Without JSON-RPC options there is nowhere to put a port, so the port file is not read.
  if (servers.jsonrpc != nullptr) {
    if (base::Error perr = loadPort(*servers.jsonrpc, options.PeldorAppliancePortFile, appliance)) {
      return {config, perr};
    }
  }
  mergeOptions(options.values, config);
  return {config, {}};
}

}  // namespace peldor
