/*
 * Holds two maps that replace keeps in step: the details of each endpoint, and the schedule of
 * which endpoints are due under which key. A new answer is compared with the current table to work
 * out the schedule's changes, and only then takes the table's place. Readers may therefore briefly
 * find an endpoint in the schedule that the table does not know yet, and get endpointNotFound.
 * They are handed copies, so a later replace does not alter what they hold.
 */
#include "collectionmgr/durv_endpoint_table.h"

#include <algorithm>
#include <utility>

#include "collectionmgr/logger.h"
#include "plogger/field.h"

namespace peldor::collectionmgr {

std::string computeKey(int64_t interval, int64_t offset) {
  return std::to_string(interval) + "|" + std::to_string(offset);
}

durvEndpointTable::durvEndpointTable(offsetDraw intn) : intn_(std::move(intn)) {}

void durvEndpointTable::replace(endpointDetailMap next) {
  {
    // A read lock is enough, as only the discovery task writes; collectors go on reading
    // meanwhile. It has to be released before the write lock below is taken, or the thread would
    // wait for itself.
    base::ReadGuard lock(endpointDetailMux_);
    updateEndpointDetailsAsperResponse(next);
  }
  base::WriteGuard lock(endpointDetailMux_);
  endpointDetails_ = std::move(next);
}

void durvEndpointTable::updateEndpointDetailsAsperResponse(const endpointDetailMap& next) {
  for (const auto& [endpoint, detail] : next) {
    auto current = endpointDetails_.find(endpoint);
    if (current != endpointDetails_.end()) {
      // A changed host or token does not touch the schedule; only a new interval, say 60 after 15,
      // draws a new offset.
      if (current->second.interval == detail.interval) continue;
      // Its old entry goes first, so that the endpoint is never due twice.
      removeFromSubInterval(endpoint);
    }
    computeSubInterval(endpoint, detail.interval);
  }
  for (const auto& [endpoint, detail] : endpointDetails_) {
    if (!next.contains(endpoint)) removeFromSubInterval(endpoint);
  }
}

void durvEndpointTable::computeSubInterval(const std::string& endpoint, int64_t interval) {
  const auto& logger = Loggers().Logger();
  // No offset from 0 to n - 1 exists for such an n, so this must come before the draw. An endpoint
  // whose interval drops to 0 has already lost its old entry by now.
  if (interval <= 0) {
    logger.Error("collection interval needs to be greater than 0",
                 plogger::String("endpoint", endpoint));
    return;
  }
  const int64_t offset = intn_(interval);
  {
    base::WriteGuard lock(offsetMux_);
    subIntervalEndpointMap_[computeKey(interval, offset)].push_back(endpoint);
  }
  logger.Debug("SubInterval Mapping", plogger::Int("SubInterval", offset),
               plogger::String("endpoint", endpoint));
}

void durvEndpointTable::removeFromSubInterval(const std::string& endpoint) {
  base::WriteGuard lock(offsetMux_);
  // An endpoint stands under one key at most, so the first hit ends the search; one that was never
  // scheduled is simply not found.
  for (auto& [key, endpoints] : subIntervalEndpointMap_) {
    auto found = std::find(endpoints.begin(), endpoints.end(), endpoint);
    if (found == endpoints.end()) continue;
    endpoints.erase(found);
    return;
  }
}

base::Result<hostDetails> durvEndpointTable::getHostDetailsForEndpoint(
    const std::string& endpoint) const {
  base::ReadGuard lock(endpointDetailMux_);
  auto found = endpointDetails_.find(endpoint);
  if (found == endpointDetails_.end()) return {{}, base::Error::New(endpointNotFound)};
  const endpointDetail& d = found->second;
  return {{d.hostName, d.port, d.scheme}, {}};
}

base::Result<std::string> durvEndpointTable::getBearerTokenForEndpoint(
    const std::string& endpoint) const {
  base::ReadGuard lock(endpointDetailMux_);
  auto found = endpointDetails_.find(endpoint);
  if (found == endpointDetails_.end()) return {{}, base::Error::New(endpointNotFound)};
  return {found->second.bearerToken, {}};
}

base::Result<pcommon::ResourceID> durvEndpointTable::getProviderDetailsForEndpoint(
    const std::string& endpoint) const {
  base::ReadGuard lock(endpointDetailMux_);
  auto found = endpointDetails_.find(endpoint);
  if (found == endpointDetails_.end() || !found->second.provider) {
    return {{}, base::Error::New(endpointNotFound)};
  }
  const pcommon::ResourceID& p = *found->second.provider;
  pcommon::ResourceID id;
  id.Type = p.Type;
  id.Scheme = p.Scheme;
  id.IDValue = p.IDValue;
  return {std::move(id), {}};
}

std::vector<std::string> durvEndpointTable::endpointsDueUnder(const std::string& key) const {
  base::ReadGuard lock(offsetMux_);
  auto found = subIntervalEndpointMap_.find(key);
  return found == subIntervalEndpointMap_.end() ? std::vector<std::string>{} : found->second;
}

std::map<std::string, std::vector<std::string>> durvEndpointTable::schedule() const {
  base::ReadGuard lock(offsetMux_);
  // Keys sort as text, so "15|10" comes before "15|2".
  return {subIntervalEndpointMap_.begin(), subIntervalEndpointMap_.end()};
}

std::size_t durvEndpointTable::size() const {
  base::ReadGuard lock(endpointDetailMux_);
  return endpointDetails_.size();
}

}  // namespace peldor::collectionmgr
