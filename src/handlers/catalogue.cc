/*
 * Reads counters and providers from the state store and copies each row into its REST record,
 * keeping the store's order. Both functions follow the same path: one read, then either a logged
 * error with an empty list or the converted list. An empty store gives an empty list, not an
 * error.
 */
#include "handlers/catalogue.h"

#include <string>

#include "handlers/logger.h"
#include "plogger/field.h"

namespace peldor::handlers {

base::Result<std::vector<rest::models::Counter>> listCounters(
    dataaccess::StateDataAccessInterface& sttdb) {
  auto [counters, err] = sttdb.SelectCounters(false, 0, "", 0);
  if (err) {
    Loggers().Logger().Error("Could not get counters from database.", plogger::Err(err));
    return {{}, err};
  }
  std::vector<rest::models::Counter> out;
  out.reserve(counters.size());
  for (const dbs::Counter& c : counters) {
    // The number in Rids becomes decimal text, because the REST field is an id: 12 is given as
    // "12".
    out.push_back(rest::models::Counter{
        .Cid = rest::models::CID(c.CID.value),
        .Metric = rest::models::MetricName(c.Metric),
        .RsrcAddrSchema = rest::models::ID(std::to_string(c.Rids)),
    });
  }
  // Moved so that building the result does not copy the whole list.
  return {std::move(out), {}};
}

base::Result<std::vector<rest::models::Provider>> listProviders(
    dataaccess::StateDataAccessInterface& sttdb) {
  auto [providers, err] = sttdb.GetProviders();
  if (err) {
    Loggers().Logger().Error("Could not get providers from database.", plogger::Err(err));
    return {{}, err};
  }
  std::vector<rest::models::Provider> out;
  out.reserve(providers.size());
  for (const dbs::Provider& p : providers) {
    // Logged once per provider on each request, with the metadata written out in full, so a long
    // provider list makes a long log.
    Loggers().Logger().Info("dbs Provider", plogger::String("idValue", p.RsrcId.IdValue),
                            plogger::String("metadata", p.Metadata));
    // The resource id is flattened: its id value, scheme and type become fields of the provider
    // itself, beside the provider's own numeric id as text.
    out.push_back(rest::models::Provider{
        .Id = rest::models::ID(std::to_string(p.Id)),
        .IdValue = p.RsrcId.IdValue,
        .Metadata = p.Metadata,
        .Scheme = rest::models::IDScheme(p.RsrcId.Scheme),
        .TrackingSn = p.TrackingSn,
        .Type = rest::models::RsrcType(p.RsrcId.RsrcType.value),
    });
  }
  return {std::move(out), {}};
}

}  // namespace peldor::handlers
