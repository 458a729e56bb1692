// QueriesClient: the client of a stats provider's queries service
// "com.tuvora.stats.provider.queries" over a dwix connector: create, list, get, update, delete
// and execute queries (a query is a set of counter instances that the provider samples
// together). Each method takes the operation's input fields in order and answers the native
// result; an error is a standard error record made an error (found with
// dwixlib::dwix::std_::errors::AsStdError; its text is the error id), or the joined errors of a
// conversion that failed (dwixlib/client/service_client.h tells the call).
//
// The input structures and REST mappings of the operations are built anew for every call; nothing
// is cached. A client has no mutable state after construction: any number of threads may call
// it at once. It keeps its connector.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/protocol/client/client_connector.h"
#include "dwixruntime/protocol/operation_rest_metadata.h"
#include "statsprovider/client_bindings/stats/provider/provider_package_types.h"
#include "statsprovider/client_bindings/stats/provider/queries_types.h"

namespace peldor::statsprovider::client_bindings::stats::provider {

class QueriesClient {
 public:
  virtual ~QueriesClient() = default;

  virtual base::Result<QueriesCreateResult> Create(const QueriesCreateSpec& spec) = 0;
  // The ids of the provider's queries.
  virtual base::Result<std::vector<std::string>> List() = 0;
  virtual base::Result<QueriesInfo> Get(const std::string& query) = 0;
  virtual base::Error Update(const std::string& query, const QueriesUpdateSpec& spec) = 0;
  virtual base::Error Delete(const std::string& query) = 0;
  virtual base::Result<Result> Execute(const std::string& query) = 0;
  // The binding of an error reply's name: the client's own (none), else the standard one; null
  // for a name in neither table.
  virtual dwixruntime::bindings::BindingTypePtr GetErrorBindingType(
      std::string_view name) const = 0;
};

std::shared_ptr<QueriesClient> NewQueriesClient(
    std::shared_ptr<dwixruntime::protocol::client::Connector> connector);

// The "operation-input" structures of the operations that name a query.
std::shared_ptr<const dwixruntime::bindings::StructType> queriesGetInputType();
std::shared_ptr<const dwixruntime::bindings::StructType> queriesUpdateInputType();
std::shared_ptr<const dwixruntime::bindings::StructType> queriesDeleteInputType();
std::shared_ptr<const dwixruntime::bindings::StructType> queriesExecuteInputType();

// The REST mapping of each operation.
dwixruntime::protocol::OperationRestMetadata queriesCreateRestMetadata();
dwixruntime::protocol::OperationRestMetadata queriesListRestMetadata();
dwixruntime::protocol::OperationRestMetadata queriesGetRestMetadata();
dwixruntime::protocol::OperationRestMetadata queriesUpdateRestMetadata();
dwixruntime::protocol::OperationRestMetadata queriesDeleteRestMetadata();
dwixruntime::protocol::OperationRestMetadata queriesExecuteRestMetadata();

}  // namespace peldor::statsprovider::client_bindings::stats::provider
