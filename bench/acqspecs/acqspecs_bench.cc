// Reading every acquisition spec, as the acquisition-spec manager does at start and the API's
// full reads do: 10,000 specs through mixed mode, which answers from the SQLite cache, beside
// the PostgreSQL core store's own GetAcqSpecs of the same rows on the test PostgreSQL, in the
// same run.
//
// It starts nothing itself: it reads the PELDOR_TEST_PG* settings that scripts/pg.sh exports and
// skips with a message when they are absent. It uses a database of its own,
// "peldor_acqspecs_bench", made from resources/sql.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/sync/context.h"
#include "cache/cache.h"
#include "dataaccessmgr/mixedmode/mixed_mode.h"
#include "dataaccessmgr/mixedmode/pg_stores.h"
#include "dbs/coredb.h"
#include "testing/pg.h"
#include "testing/pg_admin.h"

namespace {

using namespace peldor;

constexpr const char* kDb = "peldor_acqspecs_bench";
constexpr int kSpecs = 10000;
constexpr int kReads = 20;

dbs::AcqSpec Spec(int i) {
  dbs::AcqSpec s;
  s.Counters.Cidmid.CID = fmt::format("cpu.c{}", i % 500);
  s.Counters.Cidmid.MID = i % 3;
  s.Counters.Cidmid.IsMidSet = true;
  s.Resources = std::vector<dbs::ResourceIdSpec>{
      {pcommon::RsrcId{"HOST", fmt::format("host-{}", i), ""}, pcommon::QueryPredicate("")}};
  s.IntervalSecs = 20;
  s.UserID = fmt::format("user-{}", i % 10);
  s.Expiration = 4102444800;
  s.Memo = fmt::format("spec {}", i);
  s.CreatedAt = 1700000000 + i;
  s.ModifiedAt = 1700000000 + i;
  return s;
}

// The median time of one call, in milliseconds; negative when a call failed or read fewer
// specs than stored.
double MedianMillis(const std::function<size_t()>& readAll) {
  std::vector<double> ms;
  for (int i = 0; i < kReads; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (readAll() != kSpecs) return -1;
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  if (testing::TestPgMissing("acqspecs_bench")) return 0;
  if (!testing::PrepareDatabase(kDb, true, {"10_coredb.sql"})) return 1;
  std::shared_ptr<dbs::CoreDB> coredb = dbs::OpenCoreDb(
      testing::TestPgConnString(kDb) + " search_path=peldor_coredb_schema", 4, 0, 2, nullptr);
  for (int i = 0; i < kSpecs; ++i) {
    dbs::AcqSpec s = Spec(i);
    if (base::Error err = coredb->InsertAcqSpec(s).err) {
      std::fprintf(stderr, "acqspecs_bench: %s\n", err.Text().c_str());
      return 1;
    }
  }

  namespace mixedmode = dataaccessmgr::mixedmode;
  const base::Context ctx = base::Context::Background();
  mixedmode::Stores mode = mixedmode::newMixedMode(
      {cache::Start(ctx, ""), mixedmode::NewPgCoreStore(coredb), nullptr, nullptr}, {});

  const double cacheMs = MedianMillis([&] { return mode.core->GetAcqSpecs().value.size(); });
  const double pgMs = MedianMillis([&] { return coredb->GetAcqSpecs().value.size(); });
  std::ignore =
      mode.core->CloseCoreDB();  // The figures are taken; a failed close changes none of them.
  std::printf("specs read per call               %d (median of %d calls)\n", kSpecs, kReads);
  std::printf("mixed mode (SQLite cache)         %10.2f ms\n", cacheMs);
  std::printf("PostgreSQL core store             %10.2f ms\n", pgMs);
  std::printf("PostgreSQL / mixed mode           %10.2f\n", pgMs / cacheMs);
  return cacheMs > 0 && pgMs > 0 ? 0 : 1;
}
