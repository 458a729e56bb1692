// For the tests of mixed mode and of the manager over it: the stores' test databases
// (dbs::storestest) opened as store start-up opens them, with the core tables emptied and a key
// for the endpoints' secrets; records to seed them with; and the mode over them, each store
// behind a gate of its own so a test can fail or hold chosen calls.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/encode.h"
#include "base/metrics/counter.h"
#include "base/metrics/registry.h"
#include "base/sync/context.h"
#include "cache/cache.h"
#include "dataaccessmgr/mixedmode/mixed_mode.h"
#include "dataaccessmgr/mixedmode/pg_stores.h"
#include "dbs/dbs_start.h"
#include "dbs/stores_test_db_util.h"
#include "testing/gated_data_access.h"
#include "testing/temp_dir.h"

// Failures show the records in their JSON form.
namespace peldor::dbs {
inline void PrintTo(const AcqSpec& s, std::ostream* os) { *os << base::json::Marshal(s).value; }
inline void PrintTo(const CounterSet& s, std::ostream* os) { *os << base::json::Marshal(s).value; }
inline void PrintTo(const EndpointSpec& s, std::ostream* os) {
  *os << base::json::Marshal(s).value;
}
}  // namespace peldor::dbs

namespace peldor::dataaccessmgr::mixedmode::mixedtest {

inline constexpr const char* kPassword = "p@ss-secret-81";
inline constexpr const char* kToken = "tok-secret-81";

inline dbs::EndpointSpec Endpoint(const std::string& uri, bool withAuth = false) {
  dbs::EndpointSpec e;
  e.Config.Uri = uri;
  e.Config.Port = 9443;
  e.Config.Name = "endpoint " + uri;
  e.Config.DataFormat = dbs::PushDataFormatMorrant;
  e.Config.Status = dbs::EndpointStatusEnabled;
  if (withAuth) {
    e.Config.AuthData =
        dbs::AuthSpec{.BasicAuth_ = dbs::BasicAuth{"pusher", kPassword}, .AccessToken = kToken};
  }
  return e;
}

inline dbs::AcqSpec Spec(const std::string& cid, const std::string& user,
                         std::optional<std::set<dbs::DbID>> endpoints = std::nullopt) {
  dbs::AcqSpec s;
  s.Counters.Cidmid.CID = cid;
  s.IntervalSecs = 20;
  s.UserID = user;
  s.Expiration = 4102444800;
  s.EndpointSpecIDs = std::move(endpoints);
  s.Memo = "memo of " + cid;
  s.CreatedAt = 1700000000;
  s.ModifiedAt = 1700000100;
  return s;
}

inline dbs::CounterSet Set(const std::vector<std::string>& cids) {
  dbs::CounterSet set;
  set.Counters.emplace();
  for (const std::string& cid : cids) {
    dbs::AcqSpecCidMid cm;
    cm.CID = cid;
    set.Counters->push_back(cm);
  }
  set.Memo = "set";
  return set;
}

// PostgreSQL answers a spec without endpoints with an empty link set, the cache leaves the set
// absent; both mean "no endpoint", so PostgreSQL's answers are compared in the cache's form.
inline dbs::AcqSpec InCacheForm(dbs::AcqSpec spec) {
  if (spec.EndpointSpecIDs && spec.EndpointSpecIDs->empty()) spec.EndpointSpecIDs.reset();
  return spec;
}
inline std::vector<dbs::AcqSpec> InCacheForm(std::vector<dbs::AcqSpec> specs) {
  for (dbs::AcqSpec& spec : specs) spec = InCacheForm(std::move(spec));
  return specs;
}

inline bool Has(const std::string& log, const std::string& text) {
  return log.find(text) != std::string::npos;
}

// Whether every text stands in `log`, each after the one before it.
inline bool InOrder(const std::string& log, std::initializer_list<std::string_view> texts) {
  size_t from = 0;
  for (std::string_view text : texts) {
    const size_t at = log.find(text, from);
    if (at == std::string::npos) return false;
    from = at + text.size();
  }
  return true;
}

// The log line that holds `text`; empty when none does.
inline std::string LineOf(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return {};
  const size_t begin = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
  return log.substr(begin, log.find('\n', at) - begin);
}

// The value of a registered counter by its registry name; 0 before it is registered.
inline double RegisteredCounter(const std::string& regName) {
  auto r = base::metrics::DefaultRegistry().Lookup(regName);
  if (!r) return 0;
  auto c = std::dynamic_pointer_cast<base::metrics::Counter>(r->collector);
  return c ? c->Value() : -1;
}

inline double AcqSpecSyncs() { return RegisteredCounter("mixedmode:acqSpec_endpoints_sync_count"); }
inline double CounterSetSyncs() { return RegisteredCounter("mixedmode:countersets_sync_count"); }

class Rig {
 public:
  // The test PostgreSQL must be there (PELDOR_REQUIRE_PG before).
  Rig() {
    for (const char* table : {"acq_spec_X_endpoint", "acq_spec", "counter_set", "endpoints"}) {
      dbs::storestest::Exec(dbs::storestest::kCoreDbName,
                            std::string("DELETE FROM peldor_coredb_schema.") + table);
    }
    keyFile_ = dir_.Write("secret.key", std::string(128, 'a'), 0600);
  }

  // The stores' settings on the test databases; `port` other than 0 replaces the server's.
  dbs::Config StoresConfig(int port = 0) const {
    dbs::Config c;
    c.PostgresCoredb = dbs::storestest::CoreConnStr();
    c.PostgresSttdb = dbs::storestest::StateConnStr();
    if (port != 0) {
      c.PostgresCoredb += " port=" + std::to_string(port);
      c.PostgresSttdb += " port=" + std::to_string(port);
    }
    c.ActionOnPanic = [] {};
    c.CoredbSecretKeyFile = keyFile_;
    return c;
  }

  // Opens the PostgreSQL stores, for seeding before the mode starts.
  dbs::dbHandles& OpenStores() {
    if (!pg_.coredb) pg_ = dbs::Start(ctx_, StoresConfig());
    return pg_;
  }

  // The mode over the stores and a cache of its own, each behind its gate.
  Stores& StartMode(Options options = {}) {
    OpenStores();
    static std::atomic<int> caches{0};
    options.cacheOptions.dbNamePrefix = "mixedmode" + std::to_string(++caches) + "-";
    cache = cache::Start(ctx_, "", options.cacheOptions);
    mode = newMixedMode(
        {std::make_shared<dataaccesstest::GatedCore>(cache, cacheGate),
         std::make_shared<dataaccesstest::GatedCore>(NewPgCoreStore(pg_.coredb), pgGate),
         std::make_shared<dataaccesstest::GatedState>(NewPgStateStore(pg_.sttdb), stateGate),
         NewPgTsStore(pg_.tsdb)},
        options, locks);
    return mode;
  }

  std::shared_ptr<dataaccesstest::CallGate> cacheGate =
      std::make_shared<dataaccesstest::CallGate>();
  std::shared_ptr<dataaccesstest::CallGate> pgGate = std::make_shared<dataaccesstest::CallGate>();
  std::shared_ptr<dataaccesstest::CallGate> stateGate =
      std::make_shared<dataaccesstest::CallGate>();
  std::shared_ptr<grouplocks::Locks> locks = std::make_shared<grouplocks::Locks>();
  std::shared_ptr<cache::Cache> cache;
  Stores mode;

 private:
  dbs::storestest::StoresTestDbs dbs_;
  peldor::testing::TempDir dir_;
  std::string keyFile_;
  base::Context ctx_ = base::Context::Background();
  dbs::dbHandles pg_;
};

}  // namespace peldor::dataaccessmgr::mixedmode::mixedtest
