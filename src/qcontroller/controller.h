// The controller record behind qcontroller::Interface, shared by the stager (stager.cc), the
// realizer (realizer.cc), the summary rows (summaries.cc) and the calls of the sampler
// (qcontroller.cc). Private to the package.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "base/sync/executor.h"
#include "qcontroller/qcontroller.h"
#include "qcontroller/query_spec_collection.h"
#include "qcontroller/telemetry.h"
#include "qcontroller/temp_unavailable_set.h"

namespace peldor::qcontroller {

// A retry request of the realizer: plan this provider again.
struct internalTingleEvent {
  pcommon::RsrcId provider;
};

enum stagedOperationType : int {
  opNew = 0,
  opDeleted = 1,
  opBrokenQueryID = 2,
  opProviderDrop = 3,
};

struct _stagedQuerySpec {
  stagedOperationType operation = opNew;
  // Not shared with the collection: a new spec, or a copy of a stored one.
  std::shared_ptr<QuerySpec> querySpec;
};

// Capacities of the tingle and staging channels, and of the listeners the stager registers.
inline constexpr std::size_t kTingleCapacity = 2000;
inline constexpr std::size_t kStagingCapacity = 100;
inline constexpr std::size_t kListenerCapacity = 2000;
// Creations and deletions waiting for a worker of the executor.
inline constexpr std::size_t kRealizerQueueCapacity = 1000;

// The create requests' time to live, the providers' longest query lifetime.
inline constexpr int64_t QueryMaxTTLSec = 600;
// The pause before a failed creation is planned again, and between two delete attempts.
inline constexpr base::Duration kRetryWait = std::chrono::seconds(5);

class _queryController final : public Interface {
 public:
  // `config` has been checked by Start.
  _queryController(const base::Context& ctx, Configuration config);
  // Ends the tasks (as the end of the context does) and joins them and the executor; operations
  // still waiting are dropped.
  ~_queryController() override;
  _queryController(const _queryController&) = delete;
  _queryController& operator=(const _queryController&) = delete;

  std::vector<std::shared_ptr<const QuerySpec>> GetQuerySpecsAtOffset(int64_t offset) override;
  void BrokenQueryID(const pcommon::RsrcId& provider,
                     const statsprovider::QueryID& queryID) override;

  // Reads the summary rows into the collection (in the caller's thread), then starts the tasks.
  void start();
  const Join& join() const { return join_; }

 private:
  // qcontroller.cc
  void sendTingleToStager(const pcommon::RsrcId& provider);
  // Waits for room on the staging channel; the operation is dropped if the controller ends
  // first.
  void doStage(_stagedQuerySpec staged);

  // stager.cc
  void queryStagerProcess();
  // Waits on the tingles, the three listeners and the context until the context ends.
  void stagerLoop(const std::function<void(const acqspecmgr::acqspecevent::Event&)>& handleAsm,
                  std::optional<base::Chan<acqspecmgr::acqspecevent::Event>> asmEvents,
                  std::optional<base::Chan<ppm::Event>> ppmEvents,
                  std::optional<base::Chan<prm::ResourceEventList>> rmEvents);
  void handleAcqSpecManagerEvent(const acqspecmgr::acqspecevent::Event& event);
  void handleResourceManagerEvent(const prm::ResourceEventList& batch);
  void handleProviderManagerEvent(const ppm::Event& event);
  void computeProposalsAndStage(const pcommon::RsrcId& provider);

  // realizer.cc
  void queryRealizerProcess();
  void realizeQuerySpec(const std::shared_ptr<QuerySpec>& spec);
  void deleteQueryFromProvider(const std::shared_ptr<QuerySpec>& spec);
  // One attempt to delete a created query the collection does not hold.
  void deleteUnheldQuery(statsprovider::Interface& proxy, const pcommon::RsrcId& provider,
                         const statsprovider::QueryID& query);
  void handleBrokenQueryID(const QuerySpec& spec);
  void removeQuerySpec(const QuerySpec& spec);
  std::shared_ptr<statsprovider::Interface> proxyOf(const pcommon::RsrcId& provider);

  // summaries.cc
  void addToSummaryDB(const QuerySpec& spec);
  void deleteFromSummaryDB(const QuerySpec& spec);
  void loadQuerySummaries();

  base::Context ctx_;
  base::CancelFunc cancel_;
  const Configuration config_;
  base::Clock& clock_;
  Join join_;
  base::Chan<internalTingleEvent> tingles_{kTingleCapacity};
  base::Chan<_stagedQuerySpec> staging_{kStagingCapacity};
  _querySpecCollection collection_;
  std::shared_ptr<_tempUnavailableSet> unavailable_ = std::make_shared<_tempUnavailableSet>();
  queryControllerTele tele_{unavailable_};
  // Declared last: destroyed first, so no task outlives what it uses.
  base::Executor operations_;
  std::jthread realizer_;
  std::jthread stager_;
};

}  // namespace peldor::qcontroller
