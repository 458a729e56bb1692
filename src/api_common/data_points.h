// One page of a data-point query for the API servers: the samples of chosen counters on chosen
// resources in a time range, read from the state store (which counters) and the time-series store
// (which resource addresses, then the samples), whatever the data-access mode.
//
// Threads: keeps nothing between calls; the callback runs on the caller's task while the store
// reads the page, and must not call the data-access interfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "dataaccess/dataaccess.h"
#include "dbs/records/counter.h"
#include "pcommon/rsrc_id.h"

namespace peldor::apicommon {

struct HandleDataFilterParams {
  std::string Cid;     // exact counter id; empty: any
  std::string Metric;  // metric pattern with an optional leading and trailing "*"; empty: any
  int64_t Start = 0;   // first second, included; <= 0: no lower bound
  int64_t End = 0;     // end, excluded; must be > 0; INT64_MAX: no upper bound
  std::vector<std::string> Types;
  std::vector<pcommon::RsrcId> Resources;
  bool Ordered = false;  // asked for order; the store orders by time, address, edition anyway
  int64_t Offset = 0;
  int Limit = 0;
};

// Receives each point: resource-address id, time in epoch seconds, its counter, value.
using DataPointCallback =
    std::function<void(int64_t rsrcAddr, int64_t tsSec, const dbs::CidMid& cidMid, double val)>;

// At most one error is set: the counter filter matched nothing, the resource filter matched
// nothing, or anything else failed (bad input, a store).
struct GetDataErrors {
  base::Error noCounters{};
  base::Error noResources{};
  base::Error err{};
};

// Reads one page: the store skips Offset rows and delivers at most Limit; a row whose counter
// edition has no counter metadata is dropped and never reaches `callback`. When `rowTimes` is
// given, the time (epoch seconds) of every row the store delivered, dropped ones included, is
// appended to it in the store's order: a pager counts rows, not points, so that a page shortened by
// dropped rows is still known to be full and the next offset neither repeats nor skips a row.
GetDataErrors HandleGetData(const HandleDataFilterParams* params,
                            dataaccess::StateDataAccessInterface* sttdb,
                            dataaccess::TsDataAccessInterface* tsdb,
                            const DataPointCallback& callback,
                            std::vector<int64_t>* rowTimes = nullptr);

// The given types in order (duplicates kept), then each resource's type not yet in the list.
std::vector<std::string> typesUnion(const std::vector<std::string>& types,
                                    const std::vector<pcommon::RsrcId>& rsrcIds);

// A row id given as decimal text: Go's strconv.ParseInt rules and errors, then "invalid ID" for
// a negative number or (unless zeroIsValid) 0.
base::Result<int64_t> ModelIDStrToInt64(std::string_view idStr, bool zeroIsValid);

}  // namespace peldor::apicommon
