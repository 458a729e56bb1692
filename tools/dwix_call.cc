// A test client of the JSON-RPC API: posts one "invoke" of SERVICE OPERATION with the input
// written as plain JSON and prints the result, or the error, as plain JSON.
//
//   peldor-dwix-call SERVICE OPERATION '<plain-JSON input>' [--session ID | --bearer FILE]
//                    [--url URL]
//   peldor-dwix-call road --estate FILE --bearer FILE [--interval SECS] [--url URL]
//
// --session authenticates the call with a session id of the session service, --bearer with the
// SAML bearer token held in FILE; with neither the call names no scheme. URL defaults to
// http://127.0.0.1:$JRPC_PORT/ when JRPC_PORT is set. The status is 0 for a result, 1 for an
// error answer or a failed call, 2 for a command line it cannot use.
//
// "road" drives the data road through the API (dwix_road.h) until SIGINT or SIGTERM.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/log/errors_only.h"
#include "tools/dwix_client.h"
#include "tools/dwix_road.h"
#include "util/read_file.h"

namespace {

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
  if (o.url.empty()) o.url = peldor::tools::DefaultApiUrl();
  if (o.url.empty()) {
    problem = "--url is required when JRPC_PORT is not set";
    return std::nullopt;
  }
  o.service = positional[0];
  o.operation = positional[1];
  o.input = positional[2];
  return o;
}

int Run(const Options& o) {
  peldor::tools::DwixClient client(o.url);
  if (o.session) client.UseSession(*o.session);
  if (o.bearerFile) {
    auto [token, err] = peldor::util::ReadWholeFile(*o.bearerFile);
    if (err) return Fail("the bearer token cannot be read: " + err.Text());
    client.UseBearer(std::move(token));
  }
  auto [answer, err] = client.Call(o.service, o.operation, o.input);
  if (err) return Fail(err.Text());
  if (!answer.error.empty()) {
    std::printf("{\"error\":\"%s\",\"value\":%s}\n", answer.error.c_str(), answer.json.c_str());
    return 1;
  }
  std::printf("%s\n", answer.json.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The framework's notes on each call would bury the answer; its errors still show.
  peldor::dwixruntime::log::SetLogger(
      std::make_shared<peldor::dwixruntime::log::ErrorsOnlyLogger>());
  if (argc > 1 && std::string_view(argv[1]) == "road") {
    return peldor::tools::RunRoad(argc - 1, argv + 1);
  }
  std::string problem;
  std::optional<Options> options = Parse(argc, argv, problem);
  if (!options) return Usage(problem);
  return Run(*options);
}
