// The communication manager: where sampled data leaves the service towards push endpoints.
//
// It keeps one client handler per stored push endpoint (a "client spec"), registered under the
// endpoint's client id; the mapping between acquisition specs and those handlers, taken from the
// endpoint ids each acquisition spec names; and a dispatcher task that takes batches of samples
// from a bounded queue and hands every batch to every handler whose endpoint is enabled.
//
// Start returns three interfaces over one component:
//  - ClientManager, for the JSON-RPC endpoints service and the validation of acquisition specs;
//  - AcqSpecReqHandler, for the acquisition-spec manager, which reports every acquisition spec
//    that is created, updated, deleted or expires;
//  - CommunicationManager, for the stats controller, which asks IsActive for every sampled
//    result and posts a batch with PostData while it is true.
// Pushing is switched on as a whole: while at least one acquisition spec names a registered
// endpoint, every enabled endpoint receives every batch, whatever spec the samples serve.
//
// Threads: every member of the three interfaces may be called from any thread. Create, Update,
// DeleteByIDs and the four notifications are serialised by one gate (not reentrant: none of
// them may be called from inside another); Get, GetAll, GetAcqSpecsCount, ClientSpecsPresent,
// IsActive and PostData never wait for it. No lock is held while a handler starts, shuts down
// or is posted to, nor while the store is called.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "communicationmgr/client_handler.h"
#include "communicationmgr/morrant_handler.h"
#include "dataaccess/dataaccess.h"
#include "dbs/records/acqspec.h"
#include "util/recoverable/recoverable.h"

namespace peldor::communicationmgr {

// The dispatch queue's capacity, in batches, when the configuration gives 0 or less.
inline constexpr int defaultsizeOfCmCDFChannel = 1000;

struct Config {
  // Called after a failure inside the dispatcher has been caught and logged; empty means
  // OnPanicExit, the process's default.
  util::recoverable::ActionOnPanic ActionOnPanic{};
  // The store of the endpoints; required.
  std::shared_ptr<dataaccess::CoreDBInterface> Coredb{};
  // Capacity of the dispatch queue, in batches; 0 or less selects defaultsizeOfCmCDFChannel.
  int SizeOfCmCDFChannel = 0;
  // The management server's name, handed to every handler as the Morrant source.
  std::string SLTName{};
  // The push handlers' settings (queue size, flush intervals, retries, clock).
  MorrantSettings HandlerSettings{};
  // For tests: called by the dispatcher before it waits for each batch, so a test can hold it.
  std::function<void()> BeforeDispatcherTakes{};
};

// The endpoints, for the JSON-RPC endpoints service and for the validation of acquisition specs.
// Every operation takes the caller's user name (the owner) and sees only that owner's
// endpoints; the JSON-RPC endpoints service passes "" for all of its calls. Errors carry a
// commMgrError (comm_mgr_error.h): callers test its code and read its arguments.
class ClientManager {
 public:
  virtual ~ClientManager() = default;

  // The given ids that are registered and owned by `owner`.
  virtual std::set<ClientID> ClientSpecsPresent(std::string_view owner,
                                                std::span<const ClientID> ids) = 0;
  // Stores the endpoint for `owner`, starts its handler and returns its client id (the decimal
  // row id). "Supplied unsupported ClientSpec" for a spec that is not an endpoint spec; "System
  // error occurred" for a push data format other than "MORRANT"; "Morrant configuration error"
  // when its sender cannot be built; "Already existing ClientSpec error" with the argument
  // "existingClientSpecID" when the same configuration is stored for `owner` already. Nothing
  // is stored or registered on failure. The new endpoint has no acquisition-spec mapping yet.
  virtual base::Result<ClientID> Create(std::string_view owner, const ClientSpec& spec) = 0;
  // Deletes the endpoints of `owner` among `ids` (others are skipped, repeats count once) and
  // stops their handlers; returns the client ids deleted, empty (and no error) when none was
  // found. A store failure returns "System error occurred" and changes nothing.
  virtual base::Result<std::vector<ClientID>> DeleteByIDs(std::string_view owner,
                                                          std::span<const ClientID> ids) = 0;
  // A copy of the endpoint spec; "ClientSpec does not exist" when `id` is not registered for
  // `owner`.
  virtual base::Result<ClientSpec> Get(std::string_view owner, const ClientID& id) = 0;
  // For each of the given ids registered for `owner`: the number of acquisition specs mapped to
  // it (0 when none).
  virtual std::map<ClientID, int64_t> GetAcqSpecsCount(std::string_view owner,
                                                       std::span<const ClientID> ids) = 0;
  // Copies of every endpoint spec of `owner`, in no fixed order; never an error.
  virtual base::Result<std::vector<ClientSpec>> GetAll(std::string_view owner) = 0;
  // Replaces the endpoint `id` of `owner` by `spec`, which must carry the same row id (callers
  // change the copy Get returned). A change of the uri, port, format or auth data starts a new
  // handler that keeps the acquisition-spec mappings of the old one; any other change is handed
  // to the running handler (a change of status starts or stops pushing). "ClientSpec does not
  // exist" for an id not registered for `owner` or a row the store no longer has; "Supplied
  // unsupported ClientSpec"; "Already existing ClientSpec error" with "existingClientSpecID" "0"
  // when another endpoint of `owner` has that configuration; "System error occurred" for a spec
  // whose row id is not `id` or another store failure. On failure nothing changes.
  virtual base::Error Update(std::string_view owner, const ClientID& id,
                             const ClientSpec& spec) = 0;
};

// What the acquisition-spec manager reports, synchronously, for every acquisition spec:
//  - HandleCreateAcqSpec: a spec added, and at its own start every stored spec that is not
//    internal and has not expired;
//  - HandleUpdateAcqSpec: a spec changed (its endpoint ids may differ from before);
//  - HandleDeleteAcqSpec: a spec deleted, and on delete-all every stored spec, internal included;
//  - HandleExpiredAcqSpec: a spec that expired.
// Only the spec's Id and EndpointSpecIDs are read; ids naming no registered endpoint are
// ignored, whoever owns the endpoints. Each call returns once the mapping and IsActive are up to
// date, and it never calls back into the caller, so the caller may hold its own lock meanwhile.
class AcqSpecReqHandler {
 public:
  virtual ~AcqSpecReqHandler() = default;

  virtual void HandleCreateAcqSpec(const dbs::AcqSpec& spec) = 0;
  virtual void HandleDeleteAcqSpec(const dbs::AcqSpec& spec) = 0;
  virtual void HandleExpiredAcqSpec(const dbs::AcqSpec& spec) = 0;
  virtual void HandleUpdateAcqSpec(const dbs::AcqSpec& spec) = 0;
};

// The way out for sampled data, for the stats controller.
class CommunicationManager {
 public:
  virtual ~CommunicationManager() = default;

  // True while at least one acquisition spec is mapped to at least one registered endpoint.
  // Never waits.
  virtual bool IsActive() const = 0;
  // Queues the batch for every enabled endpoint without waiting: true when it was queued (or is
  // empty), false when it was dropped (the queue is full or the component has stopped).
  virtual bool PostData(const CommonDataBatch& batch) = 0;
};

struct Managers {
  std::shared_ptr<ClientManager> clientMgr;
  std::shared_ptr<CommunicationManager> commMgr;
  std::shared_ptr<AcqSpecReqHandler> acqSpecReqHandler;  // the same object as clientMgr
};

// Starts a handler for every stored endpoint and the dispatcher; IsActive stays false until an
// acquisition spec naming a registered endpoint is reported. A missing Coredb, or stored
// endpoints that cannot be read, end the process (fatal log). Ending `ctx` stops the dispatcher
// and every handler's push task; later PostData calls return false.
Managers Start(const base::Context& ctx, Config config);

// The inert managers used while pushing is switched off: every endpoint operation fails with
// "System error occurred" (cause "Unsupported"), the queries answer empty sets, the notifications
// do nothing, IsActive is false and PostData drops every batch.
Managers StartMockCommMgr();

// For tests: the handler registered under `id` by a manager that Start made (null for another
// manager or an id not registered), so a test can tell handlers apart.
std::shared_ptr<const clientHandler> RegisteredHandler(const ClientManager& mgr,
                                                       const ClientID& id);

}  // namespace peldor::communicationmgr
