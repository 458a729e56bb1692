/*
 * Turns typed calls on a dwix connector into invocations of the six operations of the queries
 * service. Each method wraps its arguments under the native field names, picks the matching
 * ClientOperation constant and hands both to the one ServiceClient the object owns, which converts
 * the answer to the native result or gives back an error. A ClientOperation holds functions, not
 * finished objects, for the input structure, the result binding and the REST mapping. The REST
 * functions in turn call the input functions, so an operation's fields are spelled in one place
 * and referred to by name elsewhere.
 */
#include "statsprovider/client_bindings/stats/provider/queries_client.h"

#include <utility>

#include "dwixlib/client/rest_mapping.h"
#include "dwixlib/client/service_client.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/record_binding.h"
#include "statsprovider/client_bindings/stats/provider/operations.h"

namespace peldor::statsprovider::client_bindings::stats::provider {
namespace {

namespace bindings = dwixruntime::bindings;
namespace errors = dwixlib::dwix::std_::errors;
using bindings::FieldBinding;
using dwixlib::client::Arg;
using dwixlib::client::ClientOperation;
using dwixlib::client::NewRestMetadata;
using dwixruntime::protocol::OperationRestMetadata;
using namespace bindings::make;

// Serves as the service id of each call made here; the test finds it both in the "dwix-service"
// header and as "serviceId" in the request body.
constexpr const char* kQueriesService = "com.tuvora.stats.provider.queries";

// A field binding gives the wire name, the native name and the type, in that order. Create() must
// pass its argument as "Spec", the native name, while the REST mapping names the same field
// "spec", the wire name.
std::shared_ptr<const bindings::StructType> createInputType() {
  const FieldBinding fields[] = {{"spec", "Spec", Ref(QueriesCreateSpecBindingType)}};
  return bindings::NewOperationInputType(fields);
}

// List takes no arguments, yet it still has an input structure: the request carries an empty
// "operation-input" instead of leaving the input out.
std::shared_ptr<const bindings::StructType> listInputType() {
  return bindings::NewOperationInputType({});
}

// The input and REST members take function names without calling them, and the result binding sits
// in a lambda, so building this constant builds no binding types.
const ClientOperation kQueriesCreate = {
    .name = "create",
    .inputType = createInputType,
    .resultType = [] { return Ref(QueriesCreateResultBindingType); },
    .restMetadata = queriesCreateRestMetadata};
// The result is a plain list of ids, so its type is spelled here rather than in a record binding.
// The element type has to agree with the vector of strings that List() asks for.
const ClientOperation kQueriesList = {
    .name = "list",
    .inputType = listInputType,
    .resultType = [] { return List<std::string>(Id(kStatsQuery)); },
    .restMetadata = queriesListRestMetadata};
const ClientOperation kQueriesGet = {.name = "get",
                                     .inputType = queriesGetInputType,
                                     .resultType = [] { return Ref(QueriesInfoBindingType); },
                                     .restMetadata = queriesGetRestMetadata};
// No resultType is given, here or for delete. Both go through CallVoid, which reports just success
// or an error.
const ClientOperation kQueriesUpdate = {.name = "update",
                                        .inputType = queriesUpdateInputType,
                                        .restMetadata = queriesUpdateRestMetadata};
const ClientOperation kQueriesDelete = {.name = "delete",
                                        .inputType = queriesDeleteInputType,
                                        .restMetadata = queriesDeleteRestMetadata};
const ClientOperation kQueriesExecute = {.name = "execute",
                                         .inputType = queriesExecuteInputType,
                                         .resultType = [] { return Ref(ResultBindingType); },
                                         .restMetadata = queriesExecuteRestMetadata};

class queriesClient final : public QueriesClient {
 public:
  // The connector is moved into client_. The list of names is kept by hand beside the constants
  // above, so a new operation needs an entry here as well as its own constant and method.
  explicit queriesClient(std::shared_ptr<dwixruntime::protocol::client::Connector> connector)
      : client_(std::move(connector), kQueriesService,
                {kQueriesCreate.name, kQueriesList.name, kQueriesGet.name, kQueriesUpdate.name,
                 kQueriesDelete.name, kQueriesExecute.name}) {}

  base::Result<QueriesCreateResult> Create(const QueriesCreateSpec& spec) override {
    return client_.Call<QueriesCreateResult>(kQueriesCreate, {Arg("Spec", spec)});
  }
  base::Result<std::vector<std::string>> List() override {
    return client_.Call<std::vector<std::string>>(kQueriesList, {});
  }
  base::Result<QueriesInfo> Get(const std::string& query) override {
    return client_.Call<QueriesInfo>(kQueriesGet, {Arg("Query", query)});
  }
  // Both arguments are named after the native fields of queriesUpdateInputType(), "Query" and
  // "Spec". Renaming a field there means renaming it here too, and the compiler will not notice a
  // mismatch between the strings.
  base::Error Update(const std::string& query, const QueriesUpdateSpec& spec) override {
    return client_.CallVoid(kQueriesUpdate, {Arg("Query", query), Arg("Spec", spec)});
  }
  base::Error Delete(const std::string& query) override {
    return client_.CallVoid(kQueriesDelete, {Arg("Query", query)});
  }
  base::Result<Result> Execute(const std::string& query) override {
    return client_.Call<Result>(kQueriesExecute, {Arg("Query", query)});
  }
  bindings::BindingTypePtr GetErrorBindingType(std::string_view name) const override {
    return client_.GetErrorBindingType(name);
  }

 private:
  // Being const, it can be used only through const member functions, so no call can replace or
  // reassign it.
  const dwixlib::client::ServiceClient client_;
};

}  // namespace

// The implementing class has internal linkage, so other source files get a client through this
// function and see it just as a QueriesClient.
std::shared_ptr<QueriesClient> NewQueriesClient(
    std::shared_ptr<dwixruntime::protocol::client::Connector> connector) {
  return std::make_shared<queriesClient>(std::move(connector));
}

std::shared_ptr<const bindings::StructType> queriesGetInputType() {
  const FieldBinding fields[] = {QueryField()};
  return bindings::NewOperationInputType(fields);
}

std::shared_ptr<const bindings::StructType> queriesUpdateInputType() {
  const FieldBinding fields[] = {QueryField(), {"spec", "Spec", Ref(QueriesUpdateSpecBindingType)}};
  return bindings::NewOperationInputType(fields);
}

std::shared_ptr<const bindings::StructType> queriesDeleteInputType() {
  const FieldBinding fields[] = {QueryField()};
  return bindings::NewOperationInputType(fields);
}

std::shared_ptr<const bindings::StructType> queriesExecuteInputType() {
  const FieldBinding fields[] = {QueryField()};
  return bindings::NewOperationInputType(fields);
}

// Creating posts to the collection itself, with no id in the path, since the provider chooses the
// id. The pointer returned by createInputType() is a temporary that lives until the return
// expression ends, which keeps the dereferenced structure valid during the call.
OperationRestMetadata queriesCreateRestMetadata() {
  return NewRestMetadata(
      *createInputType(),
      {.httpMethod = "POST",
       .urlTemplate = "/stats/provider/queries",
       .bodyParam = "spec",
       .successCode = 201,
       .errorCodes = DeclaredErrors({{errors::kNotFound.id, 404},
                                     {errors::kInvalidArgument.id, 400},
                                     {errors::kUnableToAllocateResource.id, 500}})});
}

// Shares its URL with create and is told apart by the GET method alone. With no input fields there
// is neither a path nor a body parameter to name.
OperationRestMetadata queriesListRestMetadata() {
  return NewRestMetadata(*listInputType(), {.httpMethod = "GET",
                                            .urlTemplate = "/stats/provider/queries",
                                            .successCode = 200,
                                            .errorCodes = DeclaredErrors({})});
}

OperationRestMetadata queriesGetRestMetadata() {
  return NewRestMetadata(*queriesGetInputType(),
                         {.httpMethod = "GET",
                          .urlTemplate = "/stats/provider/queries/{query}",
                          .pathParams = QueryPath(),
                          .successCode = 200,
                          .errorCodes = DeclaredErrors({{errors::kNotFound.id, 404}})});
}

// The query travels in the path and the spec in the body, so both input fields have a place.
// Success is 204, a status without content, which fits an operation with no result type.
OperationRestMetadata queriesUpdateRestMetadata() {
  return NewRestMetadata(*queriesUpdateInputType(),
                         {.httpMethod = "PATCH",
                          .urlTemplate = "/stats/provider/queries/{query}",
                          .pathParams = QueryPath(),
                          .bodyParam = "spec",
                          .successCode = 204,
                          .errorCodes = DeclaredErrors({{errors::kNotFound.id, 404},
                                                        {errors::kInvalidArgument.id, 400},
                                                        {errors::kResourceBusy.id, 500}})});
}

OperationRestMetadata queriesDeleteRestMetadata() {
  return NewRestMetadata(*queriesDeleteInputType(),
                         {.httpMethod = "DELETE",
                          .urlTemplate = "/stats/provider/queries/{query}",
                          .pathParams = QueryPath(),
                          .successCode = 204,
                          .errorCodes = DeclaredErrors({{errors::kNotFound.id, 404}})});
}

// The method is POST on the same template that get, update and delete use, so the dispatch
// parameter "action=execute" marks the request as an execution. Nothing is mapped to the body
// because the only input field, the query, is already in the path. Success is 200 rather than 204
// because a Result comes back.
OperationRestMetadata queriesExecuteRestMetadata() {
  return NewRestMetadata(*queriesExecuteInputType(),
                         {.httpMethod = "POST",
                          .urlTemplate = "/stats/provider/queries/{query}",
                          .pathParams = QueryPath(),
                          .dispatchParam = "action=execute",
                          .successCode = 200,
                          .errorCodes = DeclaredErrors(
                              {{errors::kNotFound.id, 404}, {errors::kResourceBusy.id, 500}})});
}

}  // namespace peldor::statsprovider::client_bindings::stats::provider
