/*
 * Turns rows of the counter store into the API's model types. A counter id is first resolved to a
 * stored counter, whose numeric Id then selects the metadata editions, and each edition is
 * converted on its own. A separate conversion works on id pairs already in memory and never
 * touches the store.
 */
#include "dwix/util/counter_models.h"

#include <string>

#include "dwix/util/logger.h"
#include "plogger/field.h"

namespace peldor::dwix::util {

namespace gen = dwixgen::peldor;

base::Result<std::vector<gen::CounterMetadataInfo>> HandleCounterMetadata(
    const dwix::common::Repository& repo, std::string_view cid, std::string_view status,
    std::string_view cmpr) {
  const plogger::Plogger log = Loggers().Logger();
  // Editions are selected by the counter's numeric Id rather than by the cid text, so the counter
  // has to be found first.
  auto [counters, err] = repo.Sttdb->SelectCounters(false, 0, cid, 0);
  if (err) {
    log.Error("could not get counter from database", plogger::String("cid", std::string(cid)),
              plogger::Err(err));
    return {{}, err};
  }
  if (counters.empty()) return {{}, {}};
  // Refers into `counters`, which therefore has to stay unchanged until the conversion loop is
  // done.
  const dbs::Counter& counter = counters.front();
  auto [editions, metaErr] = repo.Sttdb->SelectCounterMetadata(
      false, 0, counter.Id, 0, cmpr, statsprovider::CounterEditionStatus(status));
  if (metaErr) {
    log.Error("could not get counter metadata from database", plogger::String("cid", std::string(cid)),
              plogger::Err(metaErr));
    return {{}, metaErr};
  }
  std::vector<gen::CounterMetadataInfo> infos(editions.size());
  for (size_t i = 0; i < editions.size(); ++i) {
    infos[i] = CounterMetadataInfoOf(counter.CID.str(), editions[i]);
  }
  // Checked last, so a failed metadata query returns its error without this warning.
  if (counters.size() > 1) {
    log.Warn("There exists more than one counter for the provided", plogger::String("cid", std::string(cid)));
  }
  return {std::move(infos), {}};
}

gen::CounterMetadataInfo CounterMetadataInfoOf(std::string cid,
                                               const dbs::CounterMetadata& edition) {
  gen::CounterMetadataInfo info;
  info.Cid = std::move(cid);
  info.Mid = std::to_string(edition.MID);
  info.Status = gen::CounterMetadataCounterEditionStatusEnum(edition.EdStatus.str());
  info.Type_ = gen::CounterMetadataSampleTypeEnum(edition.SampleType.str());
  info.Units = gen::CounterMetadataMetricUnitsEnum(edition.Units.str());
  info.Scale = gen::CounterMetadataUnitsFactorEnum(edition.Scale.str());
  return info;
}

std::vector<gen::CidMid> AcqSpecsCidMidsToModelCidMids(
    const std::vector<dbs::AcqSpecCidMid>& cidMids) {
  std::vector<gen::CidMid> out(cidMids.size());
  for (size_t i = 0; i < cidMids.size(); ++i) {
    out[i].Cid = cidMids[i].CID;
    // Without a set MID the field is left untouched, so a missing MID cannot be mistaken for the
    // number 0.
    if (cidMids[i].IsMidSet) out[i].Mid = std::to_string(cidMids[i].MID);
  }
  return out;
}

}  // namespace peldor::dwix::util
