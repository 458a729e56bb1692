/*
 * Makes query specs by two routes and computes the hash that identifies their content. A spec made
 * from a proposal is checked, shares the proposal's lists and is hashed from its canonical text; a
 * summarized one takes the hash it is given, because its missing counter instances would change
 * the text. Renderings are sorted before they are joined, so the order in which instances arrive
 * does not affect the hash.
 */
#include "qcontroller/query_spec.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <utility>

#include "base/errors/panic.h"
#include "plogger/field.h"
#include "qcontroller/logger.h"

namespace peldor::qcontroller {
namespace {

// The range test runs first, so the modulo never divides by zero. For example 25 is in range but
// refused, because 60 % 25 leaves 10.
bool isValidInterval(int64_t interval) {
  return interval >= 10 && interval <= 60 && 60 % interval == 0;
}

// Sorts the renderings by bytes and writes them as "{{a}{b}...}".
void appendBraced(std::string& out, std::vector<std::string>& renderings) {
  // Reorders the caller's vector in place. Given "b" and "a", it appends "{{a}{b}}".
  std::sort(renderings.begin(), renderings.end());
  out += '{';
  for (const std::string& rendering : renderings) {
    out += '{';
    out += rendering;
    out += '}';
  }
  out += '}';
}

// Handle 5 with resource ids host=x and disk=y gives "chandle:5|{{disk|y}{host|x}}"; without
// resource ids it is just "chandle:5".
std::string renderInstance(const statsprovider::CounterInstance& instance) {
  std::string rendering = "chandle:" + std::to_string(instance.Chandle);
  if (instance.ResourceIds.empty()) return rendering;
  std::vector<std::string> resourceIds;
  resourceIds.reserve(instance.ResourceIds.size());
  for (const auto& [key, value] : instance.ResourceIds) resourceIds.push_back(key + '|' + value);
  rendering += '|';
  appendBraced(rendering, resourceIds);
  return rendering;
}

}  // namespace

// Leaves hash_ at 0, so both factory functions set it afterwards. Each construction allocates a
// new flag cell, whereas copying a spec shares the existing one.
QuerySpec::QuerySpec(statsprovider::QueryID queryID, int64_t interval, pcommon::RsrcId provider,
                     AcqSpecIDList acqSpecIDs, CounterInstanceList counterInstances)
    : queryID_(std::move(queryID)),
      interval_(interval),
      provider_(std::move(provider)),
      acqSpecIDs_(std::move(acqSpecIDs)),
      counterInstances_(std::move(counterInstances)),
      isExecutingFlag_(std::make_shared<std::atomic<int32_t>>(0)) {}

bool QuerySpec::SetExecuting() const {
  // A failed exchange writes the current value into its first argument, hence a fresh local on
  // each call.
  int32_t idle = 0;
  return isExecutingFlag_->compare_exchange_strong(idle, 1);
}

void QuerySpec::ResetExecuting() const {
  int32_t running = 1;
  std::ignore = isExecutingFlag_->compare_exchange_strong(running, 0);  // 0 already: nothing to do
}

bool QuerySpec::IsExecuting() const { return isExecutingFlag_->load() == 1; }

std::string QuerySpec::String() const {
  return fmt::format("[query-id: {}] [interval: {}] [provider: {}]", queryID_.str(), interval_,
                     provider_.String());
}

base::Result<std::shared_ptr<QuerySpec>> newQuerySpec(
    const pcommon::RsrcId& provider, std::shared_ptr<const qcurator::QueryProposal> proposal) {
  if (provider.IsEmpty()) {
    throw base::Panic("engineer person, what are you doing passing around empty Provider RsrcId?");
  }
  if (!proposal) throw base::Panic("a query spec needs a query proposal");
  // Returned as an error rather than thrown, so the caller can refuse one proposal, say with
  // interval 45, and carry on.
  if (!isValidInterval(proposal->Interval)) {
    return {nullptr, base::Error::New("Proposal contains an invalid interval")};
  }
  // The lists stay the proposal's: the aliasing pointers keep the whole proposal alive.
  AcqSpecIDList acqSpecIDs(proposal, &proposal->AcqSpecIDs);
  CounterInstanceList counterInstances(proposal, &proposal->CounterInstances);
  // The constructor is private, so std::make_shared could not call it; this friend function uses
  // new directly.
  auto spec = std::shared_ptr<QuerySpec>(new QuerySpec(
      {}, proposal->Interval, provider, std::move(acqSpecIDs), std::move(counterInstances)));
  // Needs the interval, provider and lists in place. The query id is not part of the hashed text,
  // so a later setQueryID leaves the hash valid.
  spec->hash_ = hash(*spec);
  return {std::move(spec), {}};
}

QuerySpec newSummarizedQuerySpec(statsprovider::QueryID queryID, int64_t interval,
                                 pcommon::RsrcId provider, _hashKey contentHash,
                                 std::vector<dbs::DbID> acqSpecIDs) {
  // The instance list is an empty vector, not a null pointer, because CounterInstances and
  // IsSummarized dereference it.
  QuerySpec spec(std::move(queryID), interval, std::move(provider),
                 std::make_shared<const std::vector<dbs::DbID>>(std::move(acqSpecIDs)),
                 std::make_shared<const std::vector<statsprovider::CounterInstance>>());
  spec.hash_ = contentHash;
  return spec;
}

// Provider HOST, host-9, moid at interval 30 with handles 7 and 12 gives
// "{HOST|host-9|moid|30|{{chandle:12}{chandle:7}}}": the sort is by bytes, not by number. Changing
// this format changes the hashes, and specs rebuilt from rows stored earlier would then no longer
// match new plans.
std::string pseudoCanonicalize(const QuerySpec& spec) {
  const pcommon::RsrcId& provider = spec.Provider();
  std::string text = '{' + provider.RsrcType.str() + '|' + provider.IdValue + '|' +
                     provider.Scheme + '|' + std::to_string(spec.Interval());
  const std::vector<statsprovider::CounterInstance>& instances = spec.CounterInstances();
  if (!instances.empty()) {
    std::vector<std::string> renderings;
    renderings.reserve(instances.size());
    for (const statsprovider::CounterInstance& instance : instances) {
      renderings.push_back(renderInstance(instance));
    }
    text += '|';
    appendBraced(text, renderings);
  }
  text += '}';
  Loggers().Logger().Debug("QuerySpec pseudocanonicalized", plogger::String("string", text));
  return text;
}

_hashKey hash(const QuerySpec& spec) {
  const std::string text = pseudoCanonicalize(spec);
  // zlib returns the 32-bit checksum in an unsigned long, which may be wider, so the cast loses
  // nothing.
  return static_cast<_hashKey>(
      crc32_z(0L, reinterpret_cast<const Bytef*>(text.data()), text.size()));
}

}  // namespace peldor::qcontroller
