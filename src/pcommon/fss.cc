/*
 * Builds the switch table privately and publishes it with one atomic pointer store, while a lookup
 * holds its own reference, so a table replaced mid-search stays alive until the search ends.
 */
#include "pcommon/fss.h"

#include <atomic>
#include <map>
#include <memory>

#include "pcommon/logger.h"
#include "plogger/field.h"
#include "util/appliance.h"

namespace peldor::pcommon {
namespace {

using FssTable = std::map<Fss, bool, std::less<>>;

// Replaced whole by InitFSS and never changed in place, so readers need no lock.
std::atomic<std::shared_ptr<const FssTable>> fss_table{std::make_shared<const FssTable>()};

}  // namespace

void InitFSS(const util::ApplianceSettings& appliance) {
  auto table = std::make_shared<FssTable>();
  for (std::string_view name : {PELDOR_SRE_HEALTH, PELDOR_SLTSA_STORAGE_PROVIDERS}) {
    auto [enabled, err] = util::CheckIfFSSEnabled(appliance, name);
    if (err) {
      Logger().Error("Error encountered while checking if FSS is enabled",
                     plogger::String("FSS Name", std::string(name)), plogger::Err(err));
      // Overrides whatever value came with the error, so the switch is stored as off.
      enabled = false;
    }
    (*table)[Fss(name)] = enabled;
    Logger().Debug("FSS", plogger::String("Name:", std::string(name)),
                   plogger::Bool("status:", enabled));
  }
  fss_table.store(std::move(table));
}

bool IsFSSEnabled(std::string_view name) {
  std::shared_ptr<const FssTable> table = fss_table.load();
  auto it = table->find(name);
  // A missing name stops at the first test, so the end iterator is not dereferenced.
  return it != table->end() && it->second;
}

}  // namespace peldor::pcommon
