// For the state store's tests of the counter catalogue: the records a provider reports (schema
// levels, editions, counters) and the provider rows they are stored for.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dbs/sttdb.h"
#include "statsprovider/catalogue.h"
#include "testing/catalogue_records.h"

namespace peldor::dbs::sttdbtest {

// A schema level. Its label is never stored, so it is set to show that.
inline statsprovider::ResourceIDDef Def(std::string key, std::string type, std::string parent = "",
                                        std::string ops = "EQUAL") {
  statsprovider::ResourceIDDef d =
      testing::SchemaLevel(std::move(key), std::move(type), std::move(parent), std::move(ops));
  d.Label.DefaultMessage = "not stored";
  return d;
}

// An edition: a rate in percent, scale one.
inline statsprovider::CounterMetadata Edition(int64_t mid, std::string status = "CURRENT") {
  statsprovider::CounterMetadata m;
  m.Mid = mid;
  m.Status = statsprovider::CounterEditionStatus(std::move(status));
  m.CounterTypeInfo.CounterType = "RATE";
  m.UnitInfo.Unit = "PERCENT";
  m.UnitFactorInfo.UnitFactor = "ONE";
  return m;
}

inline statsprovider::StatsCounter NewCounter(std::string cid, std::string metric,
                                              std::vector<statsprovider::ResourceIDDef> schema,
                                              std::vector<statsprovider::CounterMetadata> eds) {
  statsprovider::StatsCounter c;
  c.Cid = statsprovider::CID(std::move(cid));
  c.Metric = std::move(metric);
  c.RsrcIDSchema = std::move(schema);
  c.Metadata = std::move(eds);
  return c;
}

// Stores a host provider and returns its row id.
inline DbID NewHostProvider(StateDB& sttdb, const std::string& idValue) {
  Provider p;
  p.RsrcId = {"HOST", idValue, "moid"};
  base::Error err = sttdb.InsertProvider(p);
  EXPECT_FALSE(err) << err.Text();
  return p.Id;
}

}  // namespace peldor::dbs::sttdbtest
