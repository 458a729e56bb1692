// What the rest of the service knows of a stats provider: Interface, one provider object, and
// ProxyFactory, which makes provider objects of one kind. Every provider kind (QBX host, NAXT,
// observability, DURV, peer instance) implements both; the provider pool (propool) keeps the
// objects and lends them, and callers reach providers only through the pool.
//
// Errors: transport and API failures are base::Errors carrying a StatsProviderError (errors.h),
// which callers test with IsAPIError, IsSystemicError and IsAnySystemicError; any other error is
// foreign, and the pool discards a provider object after a foreign or a systemic failure. An
// operation a kind's protocol does not have answers at once with a plain error, "Error: Not
// implemented" or "Error: Not Supported" (each kind's header lists which).
//
// Threads: an Interface object serves one caller at a time, unless its IsNetworkLayerPooled
// answers true: then any number of callers may use it at once. A ProxyFactory is safe from any
// thread. Records returned belong to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "pcommon/rsrc_id.h"
#include "pcommon/rsrc_type.h"
#include "statsprovider/erased_ptr.h"
#include "statsprovider/execute_result.h"
#include "statsprovider/list_result.h"
#include "statsprovider/query.h"
#include "statsprovider/stream.h"
#include "statsprovider/text_types.h"

namespace peldor::statsprovider {

// One stats provider object. The operations in the order of the provider's operation table.
class Interface {
 public:
  virtual ~Interface() = default;

  // Creates a query with the spec's instances and time to live in the provider.
  virtual base::Result<CreateResult> CreateQuery(const base::Context& ctx,
                                                 const CreateSpec& spec) = 0;
  virtual base::Error DeleteQuery(const base::Context& ctx, const QueryID& query) = 0;
  // Samples a query once. A provider that does not know the query answers an API error with the
  // id "com.tuvora.stats.queryNotFound".
  virtual base::Result<ExecuteResult> ExecuteQuery(const base::Context& ctx,
                                                   const QueryID& query) = 0;
  virtual base::Result<QueryInfo> GetQuery(const base::Context& ctx, const QueryID& query) = 0;
  // Opens a data stream of `query`, or of the provider's one fixed stream when `query` is null.
  virtual base::Result<StreamHandler> GetStream(const base::Context& ctx, const QueryID* query,
                                                const StreamSpec& spec) = 0;
  // Whether the provider answers; false comes with the reason.
  virtual base::Result<bool> IsAvailable(const base::Context& ctx) = 0;
  // True when several callers may use this object at the same time (its network layer is a
  // shared, pooled client); the pool then shares it.
  virtual base::Result<bool> IsNetworkLayerPooled() = 0;
  // The catalogue's changes since the tracking number `since`.
  virtual base::Result<ListResult> ListCounters(const base::Context& ctx, std::int64_t since) = 0;
  virtual base::Result<std::vector<QueryID>> ListQueries(const base::Context& ctx) = 0;
  // Changes a query's time to live and instances.
  virtual base::Error UpdateQuery(const base::Context& ctx, const QueryID& query,
                                  const UpdateSpec& spec) = 0;
};

// Makes the provider objects of one provider resource type.
class ProxyFactory {
 public:
  virtual ~ProxyFactory() = default;

  // A new provider object for the provider that `obj` describes: its inventory record, of the
  // type the kind expects (slthelper::Host for "HOST", Obs, Naxt, Durv, PeldorSLTSA for the
  // others).
  virtual base::Result<std::shared_ptr<Interface>> ByObj(const base::Context& ctx,
                                                         const Attributes& obj) = 0;
  // A new provider object for the provider with that id; only the QBX host factory makes one,
  // the others answer "Error: Not implemented".
  virtual base::Result<std::shared_ptr<Interface>> ByRsrcId(const base::Context& ctx,
                                                            const pcommon::RsrcId& id) = 0;
  // The provider resource type the factory serves ("HOST", "NAXT", "OBS", "DURV", "PELDOR").
  virtual pcommon::RsrcType RsrcType() const = 0;
};

}  // namespace peldor::statsprovider
