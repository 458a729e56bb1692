#include "testing/pg.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string_view>

#include "testing/scoped_env.h"
#include "testing/source_root.h"

namespace peldor::testing {
namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Item `index` of a `separator`-separated list; nullopt past its end.
std::optional<std::string> Item(std::string_view list, std::size_t index, char separator) {
  for (std::size_t i = 0;; ++i) {
    const std::size_t end = list.find(separator);
    if (i == index) return std::string(list.substr(0, end));
    if (end == std::string_view::npos) return std::nullopt;
    list.remove_prefix(end + 1);
  }
}

// Under CTest, the index of the cluster the test was given ("id:N,slots:1"): nullopt outside
// CTest, -1 when the id cannot be read.
std::optional<long> GivenCluster() {
  const std::string given = Env("CTEST_RESOURCE_GROUP_0_POSTGRES");
  if (given.empty()) return std::nullopt;
  constexpr std::string_view kId = "id:";
  if (!given.starts_with(kId)) return -1;
  char* end = nullptr;
  const long id = std::strtol(given.c_str() + kId.size(), &end, 10);
  return *end == ',' || *end == '\0' ? id : -1;
}

// The given cluster's item of the list in `listVar`, or `single` outside CTest; empty when
// CTest named a cluster the list does not hold, so that the test never shares another's.
std::string OfTheCluster(const char* listVar, char separator, const char* single) {
  const std::optional<long> id = GivenCluster();
  if (!id) return Env(single);
  if (*id < 0) return {};
  return Item(Env(listVar), static_cast<std::size_t>(*id), separator).value_or("");
}

// The directory of the cluster scripts/pg.sh acts on for this test: pg.sh's own default when no
// directory is set.
std::string ClusterDir() {
  const std::string dir = TestPgDir();
  return dir.empty() ? SourceRoot() + "/build/pg" : dir;
}
}  // namespace

std::string TestPgConnString(const std::string& dbname) {
  const std::string host = Env("PELDOR_TEST_PGHOST");
  const std::string port = OfTheCluster("PELDOR_TEST_PGPORTS", ',', "PELDOR_TEST_PGPORT");
  if (host.empty() || port.empty()) return {};
  return "host=" + host + " port=" + port + " user=" + TestPgUser() + " dbname=" + dbname +
         " sslmode=disable";
}

int TestPgPort() {
  return std::atoi(OfTheCluster("PELDOR_TEST_PGPORTS", ',', "PELDOR_TEST_PGPORT").c_str());
}

std::string TestPgUser() { return Env("PELDOR_TEST_PGUSER"); }

std::string TestPgDir() { return OfTheCluster("PELDOR_TEST_PGDIRS", ':', "PELDOR_PG_DIR"); }

bool UnderCI() { return std::string_view(Env("CI").c_str()) == "true"; }

bool RestartTestPg() {
  ScopedEnv cluster("PELDOR_PG_DIR", ClusterDir());
  const std::string restart = SourceRoot() + "/scripts/pg.sh restart";
  if (std::system(restart.c_str()) == 0) return true;
  std::cerr << restart << " failed in " << ClusterDir() << "\n";
  return false;
}

TestPgLog::TestPgLog() : path_(ClusterDir() + "/postgres.log") {
  std::error_code ec;
  start_ = std::filesystem::file_size(path_, ec);
  if (ec) start_ = 0;
}

std::string TestPgLog::Text() const {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return {};
  in.seekg(static_cast<std::streamoff>(start_));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace peldor::testing
