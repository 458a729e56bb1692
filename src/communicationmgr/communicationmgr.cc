/*
 * Keeps the running push handlers in step with the stored endpoints and passes queued batches on
 * to them. Start builds one view shared by two objects: clientMgr changes it together with the
 * store, while communicationMgr reads it from its dispatcher thread. A batch goes from PostData
 * into a bounded queue, from there to the dispatcher, and then to each active handler. Calls that
 * change endpoints or mappings run one at a time behind a gate, and those that can alter a mapping
 * end with resetState, which works out the flag IsActive returns. The store is written before the
 * view, so a refused write leaves the view as it was.
 */
#include "communicationmgr/communicationmgr.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include "base/sync/chan.h"
#include "communicationmgr/comm_mgr_error.h"
#include "communicationmgr/endpoint_field.h"
#include "communicationmgr/handler_view.h"
#include "communicationmgr/logger.h"
#include "communicationmgr/push_client_handler.h"
#include "communicationmgr/store_errors.h"
#include "dataaccessmgr/error_tests.h"
#include "plogger/field.h"
#include "util/conditional_mutex_wait.h"
#include "util/nil_value.h"

namespace peldor::communicationmgr {
namespace {

// The decimal row id of a client id, or nullopt when it is not one.
std::optional<dbs::DbID> rowIDOf(const ClientID& id) {
  // The whole text has to be consumed: "12" gives 12, while "12x" stops early, and an empty or
  // overflowing text fails as well; all of these give nullopt.
  dbs::DbID value = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
  if (ec != std::errc() || end != id.data() + id.size() || id.empty()) return std::nullopt;
  return value;
}

std::vector<ClientID> clientIDsOf(const dbs::AcqSpec& spec) {
  std::vector<ClientID> ids;
  // An absent set is treated like an empty one: the acquisition spec names no endpoint.
  if (!spec.EndpointSpecIDs) return ids;
  ids.reserve(spec.EndpointSpecIDs->size());
  for (dbs::DbID id : *spec.EndpointSpecIDs) ids.push_back(std::to_string(id));
  return ids;
}

// Holds the gate from construction to destruction.
class gateHold {
 public:
  // Blocks until the gate is free. Only the release function is kept, and the destructor calls it,
  // so every return path of the holder opens the gate again.
  explicit gateHold(util::ConditionalMutexWait& gate)
      : release_(gate.WaitUntilAvailable().release) {}
  ~gateHold() { release_(); }
  gateHold(const gateHold&) = delete;
  gateHold& operator=(const gateHold&) = delete;

 private:
  util::ConditionalMutexWait::ReleaseFunc release_;
};

// The way out for sampled data: the dispatch queue and its dispatcher task, which the manager
// owns and joins before it goes.
class communicationMgr final : public CommunicationManager {
 public:
  communicationMgr(const base::Context& ctx, util::recoverable::ActionOnPanic actionOnPanic,
                   std::shared_ptr<acqSpecClientHandlerView> view, int sizeOfCmCDFChannel,
                   std::function<void()> beforeTake)
      : ctx_(ctx),
        actionOnPanic_(std::move(actionOnPanic)),
        view_(std::move(view)),
        sizeOfCmCDFChannel_(sizeOfCmCDFChannel > 0 ? sizeOfCmCDFChannel
                                                   : defaultsizeOfCmCDFChannel),
        cmCDFChannel_(static_cast<std::size_t>(sizeOfCmCDFChannel_)),
        beforeTake_(std::move(beforeTake)) {}

  ~communicationMgr() override {
    // Stopping has to come before the join: the dispatcher may be waiting in Recv on an empty
    // queue and leaves its loop only when its context ends.
    stop_();
    if (dispatcher_.joinable()) dispatcher_.join();
  }

  void start() {
    // The task gets a child context, so it ends either with the caller's context or through stop_
    // when this object is destroyed.
    auto [taskCtx, stop] = base::WithCancel(ctx_);
    stop_ = std::move(stop);
    dispatcher_ =
        std::jthread([this, taskCtx = std::move(taskCtx)] { doDataFilterAndDispatch(taskCtx); });
  }

  bool IsActive() const override { return isCommMgrActive_.load(std::memory_order_acquire); }

  bool PostData(const CommonDataBatch& batch) override {
    // A null or empty batch counts as posted but never enters the queue, so the dispatcher can
    // hand on what it takes without checking it again.
    if (!batch || batch->empty()) return true;
    // The queue closes only once the dispatcher has noticed the end of the context.
    if (ctx_.IsDone()) return false;
    return cmCDFChannel_.TrySend(batch);
  }

  // Recomputes the activity flag; called under the gate, which is its only writer.
  void resetState() {
    // A relaxed load is enough here because the gate lets one caller in at a time and nobody else
    // writes the flag. The stores use release to pair with the acquire load in IsActive.
    const bool active = isCommMgrActive_.load(std::memory_order_relaxed);
    // With no handler left there is nobody to push to, so the flag drops without counting
    // acquisition specs.
    if (active && view_->clientHandlerCount() == 0) {
      isCommMgrActive_.store(false, std::memory_order_release);
      return;
    }
    // The flag is written only when it changes: inactive with 1 spec turns it on, active with 0
    // turns it off, and active going from 2 specs to 1 leaves it alone.
    const std::size_t specs = view_->getAcqSpecCount();
    if (!active && specs > 0) {
      isCommMgrActive_.store(true, std::memory_order_release);
    } else if (active && specs == 0) {
      isCommMgrActive_.store(false, std::memory_order_release);
    }
  }

 private:
  void doDataFilterAndDispatch(const base::Context& taskCtx) {
    // Each batch is handled inside the recovering wrapper, so a failure in one batch goes to
    // actionOnPanic_; if that action returns, the loop carries on with the next batch.
    auto handle = util::recoverable::Func1<const CommonDataBatch&>(
        [this](const CommonDataBatch& batch) { dataFilterAndDispatch(batch); }, actionOnPanic_);
    for (;;) {
      if (beforeTake_) beforeTake_();
      // The queue is closed only after this loop, so a failed receive means that the context has
      // ended.
      base::RecvResult<CommonDataBatch> got = cmCDFChannel_.Recv(taskCtx);
      if (!got.ok()) break;
      handle(*got.item);
    }
    Loggers().Logger().Info("Context cancelled");
    Loggers().Logger().Info("Shutting down the Communication Manager.");
    // Nothing takes from the queue after the loop, so it is closed to make later sends fail
    // instead of filling it up.
    cmCDFChannel_.Close();
  }

  // Every enabled handler gets the batch; a handler that refuses it loses only its own copy.
  void dataFilterAndDispatch(const CommonDataBatch& batch) {
    // The handlers are fetched anew for each batch, so an endpoint added, replaced or deleted in
    // between counts from the next batch on.
    for (const handlerPtr& handler : view_->retrieveAllClientHandlers()) {
      if (!handler->isActive()) continue;
      if (!handler->postData(batch)) {
        Loggers().Logger().Warn("Data is spilled while posting it to the client handler",
                                plogger::String("ClientID", handler->getClientID()));
      }
    }
  }

  const base::Context ctx_;
  const util::recoverable::ActionOnPanic actionOnPanic_;
  const std::shared_ptr<acqSpecClientHandlerView> view_;
  // Has to stay declared before cmCDFChannel_, whose capacity is computed from it: members are
  // initialised in declaration order.
  const int sizeOfCmCDFChannel_;
  const base::Chan<CommonDataBatch> cmCDFChannel_;
  const std::function<void()> beforeTake_;
  std::atomic<bool> isCommMgrActive_{false};
  base::CancelFunc stop_;
  // Declared last, so that the members the thread uses are already built when it starts.
  std::jthread dispatcher_;
};

// The writing side of the view. Methods that change something take the gate first; the queries
// read the view directly and may therefore run while a change is under way. Private helpers such
// as deleteOwned rely on their caller holding the gate.
class clientMgr final : public ClientManager, public AcqSpecReqHandler {
 public:
  clientMgr(const base::Context& ctx, Config config, std::shared_ptr<acqSpecClientHandlerView> view,
            std::shared_ptr<communicationMgr> commMgr)
      : ctx_(ctx),
        sltName_(std::move(config.SLTName)),
        coredb_(std::move(config.Coredb)),
        handlerSettings_(config.HandlerSettings),
        view_(std::move(view)),
        commMgr_(std::move(commMgr)),
        conditionalVar_(util::NewConditionalMutexWait(util::NoopCriticalFunc)) {}

  // Starts and registers a handler for every stored endpoint; one whose handler cannot be
  // started is logged and left out.
  void loadAndStartEndpointSpecs() {
    // Runs before Start returns the managers, so no other caller can be active yet and the gate is
    // not needed.
    auto [byOwner, err] = coredb_->GetEndpointSpecs();
    if (err) {
      Loggers().Logger().Fatal("Loading the stored EndpointSpecs failed", plogger::Err(err));
    }
    for (auto& [owner, specs] : byOwner) {
      for (dbs::EndpointSpec& spec : specs) {
        const ClientID id = std::to_string(spec.Id);
        auto [handler, startErr] =
            startPushClientHandler(ctx_, sltName_, owner, spec, handlerSettings_);
        if (startErr) {
          Loggers().Logger().Error("ClientHandler creation failed", plogger::Err(startErr),
                                   endpointSpecField(spec));
          // The row stays in the store, but without a handler in the view the endpoint is unknown
          // to Get, Update and DeleteByIDs.
          continue;
        }
        handler->setClientID(id);
        view_->addClientHandler(id, std::move(handler));
      }
    }
  }

  std::set<ClientID> ClientSpecsPresent(std::string_view owner,
                                        std::span<const ClientID> ids) override {
    std::set<ClientID> present;
    for (const ClientID& id : ids) {
      // Unknown ids and those of other owners are left out alike, and a repeated id appears once
      // in the set.
      if (ownedHandler(owner, id)) present.insert(id);
    }
    return present;
  }

  base::Result<ClientID> Create(std::string_view owner, const ClientSpec& spec) override {
    gateHold gate(*conditionalVar_);
    const auto* endpoint = std::get_if<dbs::EndpointSpec>(&spec);
    if (endpoint == nullptr) return {{}, newCommMgrError(UnsupportedClientSpecErr)};
    // A private copy, because the insert takes the spec by mutable reference and the row id is
    // written into it afterwards.
    dbs::EndpointSpec stored = endpoint->DeepCopy();
    // The handler is started before the insert, so a spec for which none can be built never
    // reaches the store. The price is that a refused insert has to shut the new handler down
    // again.
    auto [handler, startErr] =
        startPushClientHandler(ctx_, sltName_, std::string(owner), stored, handlerSettings_);
    if (startErr) {
      Loggers().Logger().Error("ClientHandler creation failed", plogger::Err(startErr),
                               endpointSpecField(stored));
      return {{}, startErr};
    }
    auto [rowID, insertErr] = insertPushEndpointSpecInDB(owner, stored);
    if (insertErr) {
      Loggers().Logger().Error("ClientHandler DB insert failed", plogger::Err(insertErr),
                               endpointSpecField(stored));
      handler->shutdown();
      // The row id is passed on although the insert failed: for a duplicate, the error names the
      // endpoint that already holds the configuration.
      return {{}, insertError(insertErr, rowID)};
    }
    stored.Id = rowID;
    ClientID id = std::to_string(rowID);
    // The handler keeps a copy of the spec made before the store gave it its id.
    handler->updateClientSpec(stored);
    // The id is set before the handler becomes visible in the view, because deleteOwned reads it
    // back from the handler. resetState is not needed: a new endpoint has no mapping, so the
    // activity cannot change.
    handler->setClientID(id);
    view_->addClientHandler(id, std::move(handler));
    return {std::move(id), {}};
  }

  base::Result<std::vector<ClientID>> DeleteByIDs(std::string_view owner,
                                                  std::span<const ClientID> ids) override {
    gateHold gate(*conditionalVar_);
    auto result = deleteOwned(owner, ids);
    // Runs after a failed deletion too, which is harmless because the flag is recomputed from the
    // view.
    commMgr_->resetState();
    return result;
  }

  base::Result<ClientSpec> Get(std::string_view owner, const ClientID& id) override {
    handlerPtr handler = ownedHandler(owner, id);
    if (!handler) return {{}, newCommMgrError(ClientSpecDoesNotExistErr)};
    return {handler->getClientSpec(), {}};
  }

  std::map<ClientID, int64_t> GetAcqSpecsCount(std::string_view owner,
                                               std::span<const ClientID> ids) override {
    std::vector<handlerPtr> owned = view_->retrieveClientHandlersByClientIDs(ids);
    // Handlers of other owners are dropped before counting, so their ids are missing from the
    // result rather than reported as 0.
    std::erase_if(owned, [&](const handlerPtr& h) { return h->getUsername() != owner; });
    return view_->getNoOfAcqSpecsForClientHandlers(owned);
  }

  base::Result<std::vector<ClientSpec>> GetAll(std::string_view owner) override {
    std::vector<ClientSpec> specs;
    for (const handlerPtr& handler : view_->retrieveAllClientHandlers()) {
      if (handler->getUsername() == owner) specs.push_back(handler->getClientSpec());
    }
    return {std::move(specs), {}};
  }

  base::Error Update(std::string_view owner, const ClientID& id, const ClientSpec& spec) override {
    gateHold gate(*conditionalVar_);
    handlerPtr current = ownedHandler(owner, id);
    if (!current) return newCommMgrError(ClientSpecDoesNotExistErr);
    const auto* next = std::get_if<dbs::EndpointSpec>(&spec);
    if (next == nullptr) return newCommMgrError(UnsupportedClientSpecErr);
    // Kept in a local variable because `was` points into it; a pointer into the temporary would
    // dangle.
    const ClientSpec currentSpec = current->getClientSpec();
    const auto* was = std::get_if<dbs::EndpointSpec>(&currentSpec);
    if (was == nullptr) return newCommMgrError(UnsupportedClientSpecErr);
    // The store row is chosen by the spec's own id and the handler by the client id: they must
    // name the same endpoint, or the view and the store would part ways.
    if (rowIDOf(id) != next->Id) {
      return newCommMgrError(SystemErr,
                             base::Error::New("EndpointSpec id " + std::to_string(next->Id) +
                                              " does not match the ClientID " + id));
    }

    handlerPtr replacement;
    // The replacement is started before the store is written and shut down if the store refuses,
    // so until then the current handler keeps running untouched.
    if (pushHandlerNeedsInitialization(*was, *next)) {
      auto [handler, startErr] = startPushClientHandler(ctx_, sltName_, std::string(owner),
                                                        next->DeepCopy(), handlerSettings_);
      if (startErr) return startErr;
      handler->setClientID(id);
      replacement = std::move(handler);
    }
    if (base::Error err = updatePushEndpointSpecInDB(owner, *next)) {
      if (replacement) replacement->shutdown();
      return updateError(err);
    }
    if (replacement) {
      // The view is switched first, so lookups already find the replacement when the old handler
      // stops. The mappings move with it, which is why the activity flag needs no update.
      view_->replaceHandler(current, replacement);
      current->shutdown();
    } else {
      current->updateClientSpec(*next);
    }
    return {};
  }

  void HandleCreateAcqSpec(const dbs::AcqSpec& spec) override {
    gateHold gate(*conditionalVar_);
    const std::vector<ClientID> ids = clientIDsOf(spec);
    // Ids without a registered handler fall out in the lookup, and owners are not compared: one
    // acquisition spec may map endpoints of several users.
    view_->createAcqSpecClientHandlersMapping(spec.Id,
                                              view_->retrieveClientHandlersByClientIDs(ids));
    commMgr_->resetState();
  }

  void HandleDeleteAcqSpec(const dbs::AcqSpec& spec) override { removeAcqSpec(spec); }
  void HandleExpiredAcqSpec(const dbs::AcqSpec& spec) override { removeAcqSpec(spec); }

  void HandleUpdateAcqSpec(const dbs::AcqSpec& spec) override {
    gateHold gate(*conditionalVar_);
    const std::vector<ClientID> ids = clientIDsOf(spec);
    const std::vector<handlerPtr> named = view_->retrieveClientHandlersByClientIDs(ids);
    const handlerSet wanted(named.begin(), named.end());
    // Starts from everything mapped now and strikes out what is still wanted. With {A, B} mapped
    // and {B, C} wanted, B is erased and left alone, C is not found and goes to toAdd, and A
    // remains in toRemove.
    handlerSet toRemove = view_->getAcqSpecClientHandlers(spec.Id);
    handlerSet toAdd;
    for (const handlerPtr& handler : wanted) {
      if (toRemove.erase(handler) == 0) toAdd.insert(handler);
    }
    view_->updateAcqSpecClientHandlerMapping(spec.Id, toRemove, toAdd);
    commMgr_->resetState();
  }

  std::shared_ptr<const clientHandler> registered(const ClientID& id) const {
    return view_->retrieveClientHandlerByClientID(id);
  }

 private:
  handlerPtr ownedHandler(std::string_view owner, const ClientID& id) const {
    // An endpoint of another owner gives the same null as an unknown id, so callers answer both
    // alike and do not reveal that it exists.
    handlerPtr handler = view_->retrieveClientHandlerByClientID(id);
    if (handler && handler->getUsername() != owner) return nullptr;
    return handler;
  }

  void removeAcqSpec(const dbs::AcqSpec& spec) {
    gateHold gate(*conditionalVar_);
    // Only the Id is used, so the mapping goes whatever endpoint ids the reported spec carries.
    view_->deleteAcqSpec(spec.Id);
    commMgr_->resetState();
  }

  base::Result<std::vector<ClientID>> deleteOwned(std::string_view owner,
                                                  std::span<const ClientID> ids) {
    // Everything is collected first and nothing is changed until the store has agreed: then the
    // view is updated, and the handlers are shut down last, when lookups no longer find them.
    std::vector<handlerPtr> owned;
    std::vector<ClientID> deleted;
    std::vector<dbs::DbID> rows;
    for (handlerPtr& handler : view_->retrieveClientHandlersByClientIDs(ids)) {
      if (handler->getUsername() != owner) continue;
      // A repeated id names the same row once.
      if (std::find(owned.begin(), owned.end(), handler) != owned.end()) continue;
      ClientID id = handler->getClientID();
      if (std::holds_alternative<dbs::EndpointSpec>(handler->getClientSpec())) {
        std::optional<dbs::DbID> row = rowIDOf(id);
        // One unusable id refuses the whole request, while store, view and handlers are still
        // unchanged.
        if (!row) {
          return {{},
                  newCommMgrError(
                      SystemErr, base::Error::New("ClientID " + id + " is not a decimal integer"))};
        }
        rows.push_back(*row);
      }
      deleted.push_back(std::move(id));
      owned.push_back(std::move(handler));
    }
    // Returns before the store is asked, since there is nothing to delete; this is not an error.
    if (owned.empty()) return {{}, {}};
    if (base::Error err = deletePushEndpointSpecsFromDB(owner, rows)) {
      return {{}, newCommMgrError(SystemErr, err)};
    }
    view_->deleteClientHandlers(deleted);
    for (const handlerPtr& handler : owned) handler->shutdown();
    return {std::move(deleted), {}};
  }

  base::Result<dbs::DbID> insertPushEndpointSpecInDB(std::string_view owner,
                                                     dbs::EndpointSpec& spec) {
    return coredb_->InsertEndpointSpec(owner, spec);
  }

  base::Error updatePushEndpointSpecInDB(std::string_view owner, const dbs::EndpointSpec& spec) {
    return coredb_->UpdateEndpointSpec(owner, spec);
  }

  // A row that was already gone means the view was behind the store: the deletion still counts.
  base::Error deletePushEndpointSpecsFromDB(std::string_view owner,
                                            std::span<const dbs::DbID> rows) {
    if (rows.empty()) return {};
    auto [count, err] = coredb_->DeleteEndpointSpecs(owner, rows);
    if (dataaccessmgr::IsSqlNoRows(err) || dataaccessmgr::IsRowsAffectedUnexpectedErr(err)) {
      Loggers().Logger().Error(
          "Unexpected error: there is an inconsistency between in-memory view and database.",
          plogger::Err(err));
      return {};
    }
    return err;
  }

  const base::Context ctx_;
  const std::string sltName_;
  const std::shared_ptr<dataaccess::CoreDBInterface> coredb_;
  const MorrantSettings handlerSettings_;
  // The same object commMgr_ reads, so a change made here decides both who gets the next batch and
  // what resetState counts.
  const std::shared_ptr<acqSpecClientHandlerView> view_;
  const std::shared_ptr<communicationMgr> commMgr_;
  const std::shared_ptr<util::ConditionalMutexWait> conditionalVar_;
};

}  // namespace

Managers Start(const base::Context& ctx, Config config) {
  if (util::IsAnyNilValue(config.Coredb)) {
    Loggers().Logger().Fatal(util::recoverable::NilArgumentsError().Text());
  }
  if (!config.ActionOnPanic) config.ActionOnPanic = util::recoverable::OnPanicExit;
  auto view = std::make_shared<acqSpecClientHandlerView>();
  // Takes single settings out of config, so it has to come before the next statement, which moves
  // the whole config into clientMgr.
  auto commMgr =
      std::make_shared<communicationMgr>(ctx, config.ActionOnPanic, view, config.SizeOfCmCDFChannel,
                                         std::move(config.BeforeDispatcherTakes));
  auto clients = std::make_shared<clientMgr>(ctx, std::move(config), view, commMgr);
  // The stored endpoints are registered before the dispatcher runs, so its first batch already
  // finds them.
  clients->loadAndStartEndpointSpecs();
  commMgr->start();
  Loggers().Logger().Info("Completed Communication Manager initialisation");
  return {clients, commMgr, clients};
}

std::shared_ptr<const clientHandler> RegisteredHandler(const ClientManager& mgr,
                                                       const ClientID& id) {
  // The cast fails for a manager of another class, such as the inert one, and the answer is then
  // null.
  const auto* started = dynamic_cast<const clientMgr*>(&mgr);
  return started == nullptr ? nullptr : started->registered(id);
}

}  // namespace peldor::communicationmgr
