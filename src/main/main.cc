// The Peldor service's entry point. Start-up grows here as the components land.
#include <cstdio>

#include "main/runtime_configuration.h"

int main(int argc, char** argv) {
  peldor::jsonrpc::ServerOptions jsonrpc;
  peldor::rest::restapi::ServerOptions rest;
  auto [config, err] = peldor::runtimeConfiguration(argc, argv, {&jsonrpc, &rest, nullptr});
  if (err) {
    std::fprintf(stderr, "%s\n", err.Text().c_str());
    return 2;
  }
  return 0;
}
