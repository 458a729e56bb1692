// For the handlers' tests: state and time-series stores that answer what the test scripts and
// record what they were asked. One test thread at a time.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/failing_data_access.h"

namespace peldor::handlers::testutil {

using dbs::DbID;

// One scripted sample, with its fields in the order in which GetData passes them to the visitor.
struct Sample {
  DbID rsrcAddr = 0;
  DbID cntrEd = 0;
  int64_t tsSec = 0;
  double val = 0;
};

// The arguments of a GetData call, copied so that a test can check them after the query's own
// lists are gone.
struct GetDataCall {
  bool orderBy = false;
  std::vector<int64_t> rsrcAddrIds;
  std::vector<DbID> cntredIds;
  int64_t tsStart = 0;
  int64_t tsEndExclusive = 0;
};

// One object plays both stores, so `calls` gives one order across the two. Tests fill the public
// fields before the call; left unset, the selections answer empty and without error. Operations
// not overridden here keep the behaviour of the base class.
class FakeStores : public dataaccesstest::FailingDataAccess {
 public:
  // GetCidMidById's editions; any other id is the no-rows error.
  std::map<DbID, dbs::CidMid> editions;
  // SelectCidMids's answer.
  std::map<DbID, dbs::CidMid> selectedEditions;
  base::Error selectCidMidsErr;
  // SelectRsrcAddrs's answer.
  std::vector<int64_t> selectedRsrcAddrs;
  base::Error selectRsrcAddrsErr;
  // GetRsrcAddr's addresses; any other id gives no rows.
  std::map<DbID, std::vector<dbs::DbsRsrcId>> rsrcAddrs;
  base::Error getRsrcAddrErr;
  // GetData delivers every sample, then answers getDataErr.
  std::vector<Sample> samples;
  base::Error getDataErr;
  std::vector<dbs::Counter> counters;
  std::vector<dbs::Provider> providers;
  // Shared by SelectCounters and GetProviders, so setting it fails both.
  base::Error stateReadErr;

  // What the stores were asked.
  std::vector<std::string> calls;
  // Counts the lookups of each id, including those that find nothing. GetCidMidById is recorded
  // here and not in `calls`.
  std::map<DbID, int> editionReads;
  // Empty until GetData is called; a further call replaces it.
  std::optional<GetDataCall> getData;

  base::Result<dbs::CidMid> GetCidMidById(DbID id) override {
    ++editionReads[id];
    const auto it = editions.find(id);
    if (it == editions.end()) return {{}, base::Error::New("sql: no rows in result set")};
    return {it->second, {}};
  }
  base::Result<std::map<DbID, dbs::CidMid>> SelectCidMids(
      std::string_view cid, std::string_view metric,
      const std::vector<std::string>& types) override {
    // Recorded before the error is considered, so a failing call is listed too. An absent filter
    // leaves its place empty: "SelectCidMids(cpu,,[VM])".
    calls.push_back("SelectCidMids(" + std::string(cid) + "," + std::string(metric) + "," +
                    joined(types) + ")");
    if (selectCidMidsErr) return {{}, selectCidMidsErr};
    return {selectedEditions, {}};
  }
  base::Result<std::vector<int64_t>> SelectRsrcAddrs(
      const std::vector<std::string>& types, const std::vector<pcommon::RsrcId>& rsrcIds) override {
    std::string filters;
    // The filters are joined without a separator; their angle brackets keep them apart.
    for (const pcommon::RsrcId& r : rsrcIds) filters += r.String();
    calls.push_back("SelectRsrcAddrs(" + joined(types) + "," + filters + ")");
    if (selectRsrcAddrsErr) return {{}, selectRsrcAddrsErr};
    return {selectedRsrcAddrs, {}};
  }
  base::Result<std::vector<dbs::DbsRsrcId>> GetRsrcAddr(DbID id) override {
    calls.push_back("GetRsrcAddr(" + std::to_string(id) + ")");
    if (getRsrcAddrErr) return {{}, getRsrcAddrErr};
    const auto it = rsrcAddrs.find(id);
    // An unknown address is an empty list without an error, whereas an unknown edition is an
    // error.
    if (it == rsrcAddrs.end()) return {{}, {}};
    return {it->second, {}};
  }
  base::Error GetData(bool orderBy, const std::vector<int64_t>& rsrcaddrIds,
                      const std::vector<DbID>& cntredIds, int64_t tsStart, int64_t tsEndExclusive,
                      const dataaccess::DataPointVisitor& visit) override {
    calls.push_back("GetData");
    getData = GetDataCall{orderBy, rsrcaddrIds, cntredIds, tsStart, tsEndExclusive};
    // The order flag, the id lists and the window are recorded but not applied: samples arrive as
    // scripted, even those outside the selection.
    for (const Sample& s : samples) visit(s.rsrcAddr, s.cntrEd, s.tsSec, s.val);
    return getDataErr;
  }
  base::Result<std::vector<dbs::Counter>> SelectCounters(bool isResultPxC, DbID pid,
                                                         std::string_view cid,
                                                         int64_t sinceSec) override {
    // The flag is written as 1 or 0, as in "SelectCounters(1,7,cpu,0)".
    calls.push_back("SelectCounters(" + std::to_string(isResultPxC) + "," + std::to_string(pid) +
                    "," + std::string(cid) + "," + std::to_string(sinceSec) + ")");
    if (stateReadErr) return {{}, stateReadErr};
    return {counters, {}};
  }
  base::Result<std::vector<dbs::Provider>> GetProviders() override {
    if (stateReadErr) return {{}, stateReadErr};
    return {providers, {}};
  }

 private:
  // Gives "[VM HOST]" for two types and "[]" for none.
  static std::string joined(const std::vector<std::string>& xs) {
    std::string out = "[";
    for (size_t i = 0; i < xs.size(); ++i) out += (i > 0 ? " " : "") + xs[i];
    return out + "]";
  }
};

}  // namespace peldor::handlers::testutil
