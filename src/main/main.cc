// The Peldor service. Start-up grows here as the components land; today it only says what it is.
#include <fmt/core.h>

#include "main/version.h"

int main() {
  fmt::print("{} {}\nUsage: peldor [OPTIONS]\n", peldor::kServiceName, peldor::kVersion);
  return 0;
}
