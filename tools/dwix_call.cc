// A test client of the JSON-RPC API: posts one "invoke" of SERVICE OPERATION with the input
// written as plain JSON and prints the result, or the error, as plain JSON.
//
//   peldor-dwix-call SERVICE OPERATION '<plain-JSON input>' [--session ID | --bearer FILE]
//                    [--url URL]
//
// --session authenticates the call with a session id of the session service, --bearer with the
// SAML bearer token held in FILE; with neither the call names no scheme. URL defaults to
// http://127.0.0.1:$JRPC_PORT/ when JRPC_PORT is set. The status is 0 for a result, 1 for an
// error answer or a failed call, 2 for a command line it cannot use.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/parse.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/data/serializers/cleanjson/decoder.h"
#include "dwixruntime/data/serializers/cleanjson/encoder.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/log/errors_only.h"
#include "dwixruntime/protocol/client/connector.h"
#include "dwixruntime/security/scheme_ids.h"
#include "util/read_file.h"

namespace {

namespace core = peldor::dwixruntime::core;
namespace data = peldor::dwixruntime::data;
namespace security = peldor::dwixruntime::security;
using peldor::dwixruntime::data::serializers::cleanjson::DataValueToJsonEncoder;
using peldor::dwixruntime::data::serializers::cleanjson::JsonToDataValueDecoder;

struct Options {
  std::string service;
  std::string operation;
  std::string input;
  std::optional<std::string> session;
  std::optional<std::string> bearerFile;
  std::string url;
};

int Usage(std::string_view problem) {
  std::fprintf(stderr,
               "peldor-dwix-call: %.*s\n"
               "usage: peldor-dwix-call SERVICE OPERATION '<plain-JSON input>' "
               "[--session ID | --bearer FILE] [--url URL]\n",
               static_cast<int>(problem.size()), problem.data());
  return 2;
}

int Fail(std::string_view what) {
  std::fprintf(stderr, "peldor-dwix-call: %.*s\n", static_cast<int>(what.size()), what.data());
  return 1;
}

std::optional<Options> Parse(int argc, char** argv, std::string& problem) {
  Options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--session" || arg == "--bearer" || arg == "--url") {
      if (i + 1 >= argc) {
        problem = std::string(arg) + " needs a value";
        return std::nullopt;
      }
      const std::string value = argv[++i];
      if (arg == "--session") o.session = value;
      if (arg == "--bearer") o.bearerFile = value;
      if (arg == "--url") o.url = value;
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 3) {
    problem = "SERVICE, OPERATION and the input are required";
    return std::nullopt;
  }
  if (o.session && o.bearerFile) {
    problem = "--session and --bearer exclude each other";
    return std::nullopt;
  }
  if (o.url.empty()) {
    const char* port = std::getenv("JRPC_PORT");
    if (port == nullptr || *port == '\0') {
      problem = "--url is required when JRPC_PORT is not set";
      return std::nullopt;
    }
    o.url = std::string("http://127.0.0.1:") + port + "/";
  }
  o.service = positional[0];
  o.operation = positional[1];
  o.input = positional[2];
  return o;
}

peldor::base::reflect::Any Text(std::string text) {
  peldor::base::reflect::Any any;
  any.Set(peldor::base::reflect::TypeOf<std::string>(),
          std::make_shared<std::string>(std::move(text)));
  return any;
}

// The security context the options ask for; none when the call names no scheme.
peldor::base::Result<std::shared_ptr<core::SecurityContext>> Credentials(const Options& o) {
  if (o.session) {
    auto sc = core::NewSecurityContextImpl();
    sc->SetProperty("schemeId", Text(std::string(security::SESSION_SCHEME_ID)));
    sc->SetProperty("sessionId", Text(*o.session));
    return {sc, {}};
  }
  if (o.bearerFile) {
    auto [token, err] = peldor::util::ReadWholeFile(*o.bearerFile);
    if (err) return {nullptr, err};
    auto sc = core::NewSecurityContextImpl();
    sc->SetProperty("schemeId", Text(std::string(security::SAML_BEARER_SCHEME_ID)));
    sc->SetProperty("samlToken", Text(std::move(token)));
    return {sc, {}};
  }
  return {nullptr, {}};
}

int Run(const Options& o) {
  auto [json, perr] = peldor::base::json::Parse(o.input);
  if (perr) return Fail("the input is no JSON: " + perr.Text());
  auto [input, derr] = JsonToDataValueDecoder().Decode(json);
  if (derr) return Fail("the input cannot be read: " + derr.Text());
  if (data::ValueAs<data::StructValue>(input) == nullptr) {
    return Fail("the input must be a JSON object");
  }
  auto [credentials, cerr] = Credentials(o);
  if (cerr) return Fail("the bearer token cannot be read: " + cerr.Text());

  peldor::base::http::ClientConfig config;
  config.proxy_from_environment = false;
  auto connector = peldor::dwixruntime::protocol::client::NewJsonRpcConnector(
      o.url, *peldor::base::http::NewClient(config));
  if (credentials) connector->SetSecurityContext(credentials);
  const core::MethodResult result = connector->GetApiProvider()->Invoke(
      o.service, o.operation, input, connector->NewExecutionContext());

  const DataValueToJsonEncoder encoder;
  if (const auto& error = result.Error()) {
    auto [fields, eerr] = encoder.Encode(error);
    if (eerr) return Fail("the error answer cannot be written: " + eerr.Text());
    std::printf("{\"error\":\"%s\",\"value\":%s}\n", error->Name().c_str(), fields.c_str());
    return 1;
  }
  if (result.Output() == nullptr) {
    std::printf("null\n");
    return 0;
  }
  auto [output, oerr] = encoder.Encode(result.Output());
  if (oerr) return Fail("the result cannot be written: " + oerr.Text());
  std::printf("%s\n", output.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The framework's notes on each call would bury the answer; its errors still show.
  peldor::dwixruntime::log::SetLogger(
      std::make_shared<peldor::dwixruntime::log::ErrorsOnlyLogger>());
  std::string problem;
  std::optional<Options> options = Parse(argc, argv, problem);
  if (!options) return Usage(problem);
  return Run(*options);
}
