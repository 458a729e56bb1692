/*
 * Implements the stream client as a thin layer over ServiceClient. Each operation has a
 * ClientOperation constant that names it and points to the functions building its input type, its
 * REST mapping and, for get and attach, its result type. A client method pairs that constant with
 * its named arguments and hands both on: CallVoid where only an error can come back, Call for a
 * single answer, Stream for attach. The REST mapping is built from the same input type as the
 * call, so field names have to agree between the input fields, the arguments and the mapping.
 */
#include "statsprovider/client_bindings/stats/provider/stream_client.h"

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

// Goes out as the serviceId of a request, so it must stay exactly the provider's identifier.
constexpr const char* kStreamService = "com.tuvora.stats.provider.stream";

// Input of the operations that take a spec. Each field has a wire name and a member name: "spec"
// is what bodyParam refers to in the mappings, "Spec" is the name given to Arg in the client
// methods. Renaming one side alone breaks the pairing.
std::shared_ptr<const bindings::StructType> QueryAndSpec(bindings::BindingTypeFunction spec) {
  const FieldBinding fields[] = {QueryField(), {"spec", "Spec", Ref(std::move(spec))}};
  return bindings::NewOperationInputType(fields);
}

// Input of get and delete, which have nothing to send but the query's id; their mappings therefore
// set no bodyParam.
std::shared_ptr<const bindings::StructType> QueryOnly() {
  const FieldBinding fields[] = {QueryField()};
  return bindings::NewOperationInputType(fields);
}

// The constants hold functions and not the types and mappings these return, so no binding type has
// to be built while the program's globals are being initialized. Create, update and delete set no
// resultType and are called through CallVoid.
const ClientOperation kStreamCreate = {
    .name = "create", .inputType = streamCreateInputType, .restMetadata = streamCreateRestMetadata};
// The result type must describe the same record as the template argument in Get, here StreamInfo,
// as the reply is converted to that record.
const ClientOperation kStreamGet = {.name = "get",
                                    .inputType = streamGetInputType,
                                    .resultType = [] { return Ref(StreamInfoBindingType); },
                                    .restMetadata = streamGetRestMetadata};
const ClientOperation kStreamUpdate = {
    .name = "update", .inputType = streamUpdateInputType, .restMetadata = streamUpdateRestMetadata};
// resultType describes one item of the stream, not the stream as a whole; it goes with
// Stream<Result> in Attach.
const ClientOperation kStreamAttach = {.name = "attach",
                                       .inputType = streamAttachInputType,
                                       .resultType = [] { return Ref(ResultBindingType); },
                                       .restMetadata = streamAttachRestMetadata};
const ClientOperation kStreamDelete = {
    .name = "delete", .inputType = streamDeleteInputType, .restMetadata = streamDeleteRestMetadata};

class streamClient final : public StreamClient {
 public:
  // The names are taken from the constants, so the two cannot drift apart in spelling. An
  // operation added above needs its entry here as well.
  explicit streamClient(std::shared_ptr<dwixruntime::protocol::client::Connector> connector)
      : client_(std::move(connector), kStreamService,
                {kStreamCreate.name, kStreamGet.name, kStreamUpdate.name, kStreamAttach.name,
                 kStreamDelete.name}) {}

  base::Error Create(const std::string& query, const StreamCreateSpec& spec) override {
    return client_.CallVoid(kStreamCreate, {Arg("Query", query), Arg("Spec", spec)});
  }
  base::Result<StreamInfo> Get(const std::string& query) override {
    return client_.Call<StreamInfo>(kStreamGet, {Arg("Query", query)});
  }
  base::Error Update(const std::string& query, const StreamUpdateSpec& spec) override {
    return client_.CallVoid(kStreamUpdate, {Arg("Query", query), Arg("Spec", spec)});
  }
  // The return type has no place for an error, so a call the provider refuses still yields a
  // stream, and the refusal is read from its error queue. A caller that looks only at the results
  // would see an empty stream and no reason for it.
  dwixlib::client::ResultStream<Result> Attach(const std::string& query,
                                               const StreamAttachSpec& spec) override {
    return client_.Stream<Result>(kStreamAttach, {Arg("Query", query), Arg("Spec", spec)});
  }
  base::Error Delete(const std::string& query) override {
    return client_.CallVoid(kStreamDelete, {Arg("Query", query)});
  }
  bindings::BindingTypePtr GetErrorBindingType(std::string_view name) const override {
    return client_.GetErrorBindingType(name);
  }

 private:
  // Const and the only member, so the methods have no state of their own to guard when threads
  // share the client.
  const dwixlib::client::ServiceClient client_;
};

}  // namespace

// The implementing class is local to this file; callers can reach it only through the interface
// returned here.
std::shared_ptr<StreamClient> NewStreamClient(
    std::shared_ptr<dwixruntime::protocol::client::Connector> connector) {
  return std::make_shared<streamClient>(std::move(connector));
}

// Builds a new structure on each call, as the other input type functions do; a caller that needs
// it repeatedly should keep the pointer.
std::shared_ptr<const bindings::StructType> streamCreateInputType() {
  return QueryAndSpec(StreamCreateSpecBindingType);
}
std::shared_ptr<const bindings::StructType> streamGetInputType() { return QueryOnly(); }
std::shared_ptr<const bindings::StructType> streamUpdateInputType() {
  return QueryAndSpec(StreamUpdateSpecBindingType);
}
std::shared_ptr<const bindings::StructType> streamAttachInputType() {
  return QueryAndSpec(StreamAttachSpecBindingType);
}
std::shared_ptr<const bindings::StructType> streamDeleteInputType() { return QueryOnly(); }

// Success is 204 because create answers without a body. DeclaredErrors adds the three common
// errors to those listed, so the map has 3 + 3 = 6 entries.
OperationRestMetadata streamCreateRestMetadata() {
  return NewRestMetadata(
      *streamCreateInputType(),
      {.httpMethod = "POST",
       .urlTemplate = "/stats/provider/queries/{query}/stream",
       .pathParams = QueryPath(),
       .bodyParam = "spec",
       .successCode = 204,
       .errorCodes = DeclaredErrors({{errors::kNotFound.id, 404},
                                     {errors::kUnableToAllocateResource.id, 500},
                                     {errors::kAlreadyInDesiredState.id, 400}})});
}

// Success is 200 here, as the reply carries the StreamInfo. The errors come to 3 + 1 = 4.
OperationRestMetadata streamGetRestMetadata() {
  return NewRestMetadata(*streamGetInputType(),
                         {.httpMethod = "GET",
                          .urlTemplate = "/stats/provider/queries/{query}/stream",
                          .pathParams = QueryPath(),
                          .successCode = 200,
                          .errorCodes = DeclaredErrors({{errors::kNotFound.id, 404}})});
}

// Differs from create in the method and in one error: not-allowed-in-current-state takes the place
// of already-in-desired-state, with the same status 400.
OperationRestMetadata streamUpdateRestMetadata() {
  return NewRestMetadata(
      *streamUpdateInputType(),
      {.httpMethod = "PATCH",
       .urlTemplate = "/stats/provider/queries/{query}/stream",
       .pathParams = QueryPath(),
       .bodyParam = "spec",
       .successCode = 204,
       .errorCodes = DeclaredErrors({{errors::kNotFound.id, 404},
                                     {errors::kUnableToAllocateResource.id, 500},
                                     {errors::kNotAllowedInCurrentState.id, 400}})});
}

// Attach shares its method and URL template with create, so dispatchParam alone tells them apart:
// for query q-1 the request goes to /stats/provider/queries/q-1/stream?action=attach. It stands
// before bodyParam because designated initializers must follow the order of declaration. Three of
// the listed errors map to 400, so the status does not identify the error; its id does.
OperationRestMetadata streamAttachRestMetadata() {
  return NewRestMetadata(
      *streamAttachInputType(),
      {.httpMethod = "POST",
       .urlTemplate = "/stats/provider/queries/{query}/stream",
       .pathParams = QueryPath(),
       .dispatchParam = "action=attach",
       .bodyParam = "spec",
       .successCode = 200,
       .errorCodes = DeclaredErrors({{errors::kNotFound.id, 404},
                                     {errors::kUnsupported.id, 400},
                                     {errors::kResourceBusy.id, 500},
                                     {errors::kCanceled.id, 400},
                                     {errors::kNotAllowedInCurrentState.id, 400}})});
}

// No spec and so no bodyParam: the path alone says which stream goes. The errors come to 3 + 2 =
// 5.
OperationRestMetadata streamDeleteRestMetadata() {
  return NewRestMetadata(
      *streamDeleteInputType(),
      {.httpMethod = "DELETE",
       .urlTemplate = "/stats/provider/queries/{query}/stream",
       .pathParams = QueryPath(),
       .successCode = 204,
       .errorCodes = DeclaredErrors(
           {{errors::kNotFound.id, 404}, {errors::kNotAllowedInCurrentState.id, 400}})});
}

}  // namespace peldor::statsprovider::client_bindings::stats::provider
