#include "testing/pg.h"

#include <cstdlib>
#include <string_view>

namespace peldor::testing {
namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

std::string TestPgConnString(const std::string& dbname) {
  std::string host = Env("PELDOR_TEST_PGHOST");
  if (host.empty()) return {};
  return "host=" + host + " port=" + Env("PELDOR_TEST_PGPORT") +
         " user=" + Env("PELDOR_TEST_PGUSER") + " dbname=" + dbname + " sslmode=disable";
}

bool UnderCI() { return std::string_view(Env("CI").c_str()) == "true"; }

}  // namespace peldor::testing
