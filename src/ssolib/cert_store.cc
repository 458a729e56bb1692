/*
 * Reads a certificate chain and its private key by running an outside tool twice, once per
 * command, and joins the two outputs into one key pair. Both runs go through one helper, which
 * takes the runner from the stored settings, caps the output and logs a failure. The key passes
 * through an ordinary string on the way, so that text is overwritten once it has been parsed.
 */
#include <openssl/crypto.h>
#include <unistd.h>

#include "base/json/encode.h"
#include "plogger/field.h"
#include "ssolib/internal.h"
#include "ssolib/logger.h"

namespace peldor::ssolib {
namespace {

// A certificate chain is a few kilobytes; this leaves room for long chains.
constexpr std::size_t kMaxToolOutput = 1 << 20;

std::vector<std::string> Environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

// Overwrites a secret text before its memory is given back.
void Wipe(std::string& secret) {
  // OPENSSL_cleanse is not optimized away as a plain memset may be. It has to come before clear(),
  // which sets the size to zero and would leave nothing to overwrite.
  OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace

base::Result<std::string> runCommand(const base::Context& ctx, const std::string& path,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  const util::CommandRun run{
      .argv = std::move(argv), .env = Environment(), .max_output = kMaxToolOutput};
  ExecCommand exec = settings().execCommand;
  auto [output, err] = exec ? exec(ctx, run) : util::RunCommand(ctx, run);
  if (err) {
    // Standard output stays out of the log: for a key read it holds the private key.
    Wipe(output.Stdout);
    // Arguments that cannot be encoded cost only their own field, logged as "null"; the caller
    // still gets the run's error.
    auto [args_json, json_err] = base::json::Marshal(args);
    Loggers().Logger().Error("Failed executing shell command", plogger::String("cmd", path),
                             plogger::Any("args", json_err ? "null" : args_json),
                             plogger::String("stderr", output.Stderr), plogger::Err(err));
    return {"", err};
  }
  return {std::move(output.Stdout), {}};
}

base::Result<std::shared_ptr<base::crypto::KeyPair>> getX509KeyPair(const base::Context& ctx,
                                                                    std::string_view store,
                                                                    std::string_view alias) {
  const std::string tool = settings().CertStoreTool;
  auto args = [&](const char* command) {
    return std::vector<std::string>{"entry",   command,           "--store", std::string(store),
                                    "--alias", std::string(alias)};
  };
  // The certificate comes first, so a failure here ends the call before the key is asked for.
  auto [cert, cert_err] = runCommand(ctx, tool, args("getcert"));
  if (cert_err) return {nullptr, cert_err};
  auto [key, key_err] = runCommand(ctx, tool, args("getkey"));
  if (key_err) return {nullptr, key_err};
  auto [pair, err] = base::crypto::X509KeyPair(cert, key);
  // Stands before the error check so that the key text goes on both outcomes; parsing is done with
  // it by now.
  Wipe(key);
  if (err) {
    Loggers().Logger().Error("Failed to create x509 cert from cert/key pair",
                             plogger::String("store", std::string(store)),
                             plogger::String("alias", std::string(alias)), plogger::Err(err));
    return {nullptr, err};
  }
  return {std::make_shared<base::crypto::KeyPair>(std::move(pair)), {}};
}

}  // namespace peldor::ssolib
