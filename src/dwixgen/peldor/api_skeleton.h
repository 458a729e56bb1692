// The skeleton of every service of the public JSON-RPC API: one ApiInterface implementation that
// each service fills with a table of its operations. The JSON-RPC server builds one skeleton per
// service at start and registers it with the local provider, which asks MethodDefinition and
// then calls Invoke; the skeleton turns the input structure into native arguments, calls the
// service's provider and turns the answer back into a value or a standard error.
//
// A service's bindings are its provider interface <S>Provider (provider_call.h tells the form of
// its methods), its records and enumerations (record_binding.h), and New<S>ApiInterface, which
// is NewApiSkeleton over the service's table:
//
//   std::shared_ptr<dwixruntime::core::ApiInterface> NewCountersApiInterface(
//       std::shared_ptr<CountersProvider> impl) {
//     using namespace dwixruntime::bindings::make;
//     using namespace dwixlib::dwix::std_::errors;
//     return NewApiSkeleton({
//         .id = "com.tuvora.peldor.counters",
//         .skeletonName = "CountersApiInterface",
//         .operations = {
//             {.name = "list",
//              .parameters = {{"filter", "Filter", Optional(Ref(CountersFilterSpecBindingType))}},
//              .output = List<CountersInfo>(Ref(CountersInfoBindingType)),
//              .errors = {kError, kInvalidArgument, kUnauthenticated, kUnauthorized},
//              .call = Calls<&CountersProvider::List>(impl),
//              .rest = {.httpMethod = "GET", .urlTemplate = "/stats/counters",
//                       .queryParams = {{"filter.cid", "cid"}, {"filter.types", "types"}}}},
//             {.name = "get", ...}}});
//   }
//
// Construction builds, per operation in definition order, its method identifier and its
// OperationMetadata: the declared errors' bindings by error id, the method definition, the
// "operation-input" structure, the output binding and the REST mapping (rest_mapping.h). A method
// definition that cannot be built is logged once ("Error in ConvertToDataDefinition for
// <skeleton>.<method> method's input - ", "... method's output - " or "... method's
// errors.<ErrorRecord> error - ", then the joined conversion errors) and stays null, so the local
// provider answers operation_not_found for it.
// <method> is the operation's name in camel case with a lower-case first letter ("getDefault"
// for "get_default").
//
// A call (Invoke with an operation name, compared exactly) is answered, never raised:
//   - an operation with parameters reads them in definition order from the input structure; the
//     first that fails to convert ends the call with invalid_argument holding the conversion
//     messages (log "Invalid input"), before the provider is called; an input that is no
//     structure fails the same way; fields that are no parameters are ignored. An operation
//     without parameters never looks at its input;
//   - a provider error whose text is a declared error id is converted with that error's binding
//     and answered as is ("Invalid error" and internal_server_error with the conversion messages
//     when it does not convert); any other error gives internal_server_error
//     ("Invalid error returned by server");
//   - an output is converted with the output binding ("Invalid output" and internal_server_error
//     with the conversion messages when it does not convert); a void operation answers the void
//     value;
//   - an unknown operation name gives internal_server_error ("Invalid method call").
// Each quoted text is logged at error level through the framework's logger; the standard errors
// the skeleton makes carry one message per localizable runtime error among their errors.
//
// A streaming operation (its table sets `stream` instead of `call`) reads its parameters alike
// and refuses them alike, with no stream; then it answers at once with a result stream of
// capacity 0, each result handed over only when the JSON-RPC handler takes it. Three tasks of
// the skeleton feed it: a result pump converts each result of the provider's result queue with
// the output binding ("Invalid output" as the last element when one does not convert); an error
// pump keeps the last error of the provider's error queue and, once that queue is closed and the
// result pump has ended, sends it answered as a plain call's provider error is; a stream task
// closes the stream after both. So the stream ends only when the provider has closed both of its
// queues, or when the call's context ends: every wait of the pumps gives up then, since the
// handler has stopped reading. Finished tasks are joined when the next stream starts; the
// skeleton's destruction ends the rest and waits for them.
//
// A skeleton never changes after construction: any number of request threads call it at once
// without a lock, and its provider must allow that too.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dwixgen/peldor/provider_call.h"
#include "dwixgen/peldor/rest_mapping.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/core/method_result.h"
#include "dwixruntime/core/provider.h"
#include "dwixruntime/protocol/operation_metadata.h"

namespace peldor::dwixgen::peldor {

// A standard error that an operation declares.
struct DeclaredError {
  // The standard error with its standard binding type (tables list the kinds: kNotFound).
  DeclaredError(const dwixlib::dwix::std_::errors::ErrorKind& kind);  // NOLINT: implicit
  DeclaredError(const dwixlib::dwix::std_::errors::ErrorKind& kind,
                std::shared_ptr<const dwixruntime::bindings::ErrorType> errorBinding);

  std::string id;          // "com.tuvora.dwix.std.errors.not_found"
  std::string recordName;  // "NotFound", as the logs name it
  std::shared_ptr<const dwixruntime::bindings::ErrorType> binding;
};

struct Operation {
  std::string name;  // on the wire, snake case: "get_default"
  // Wire name, native name and binding of each parameter, in definition order.
  std::vector<dwixruntime::bindings::FieldBinding> parameters;
  dwixruntime::bindings::BindingTypePtr output;  // make::Void() for an operation without output
  std::vector<DeclaredError> errors;             // in the declared order
  // The provider method; its arity must be the number of parameters.
  ProviderCall call;
  // Where its inputs travel in a REST request; left empty by services that have no REST form.
  RestMapping rest = {};
  // The provider method of a streaming operation, set instead of `call`; the output binding is
  // then the binding of each result.
  StreamingCall stream = {};
};

struct Service {
  std::string id;                     // "com.tuvora.peldor.acq_specs"
  std::string skeletonName;           // "AcqSpecsApiInterface", as the logs name it
  std::vector<Operation> operations;  // in definition order
};

// The skeleton of `service`. A table that names an operation twice, or whose provider method
// takes another number of arguments than the operation has parameters, is a fault of the code:
// it raises base::Panic.
std::shared_ptr<dwixruntime::core::ApiInterface> NewApiSkeleton(Service service);

// The metadata of `operation` of a skeleton NewApiSkeleton made; null for an operation it lacks
// or an interface that is no such skeleton. It lives as long as the skeleton.
const dwixruntime::protocol::OperationMetadata* MethodMetadata(
    const dwixruntime::core::ApiInterface& skeleton, std::string_view operation);

// The streams of a skeleton NewApiSkeleton made whose tasks have not all ended yet; 0 for an
// interface that is no such skeleton.
size_t OpenStreams(const dwixruntime::core::ApiInterface& skeleton);

// The answers of a call the skeleton refuses, after logging `message` at error level:
// invalid_argument (createErrorInput) or internal_server_error (createErrorResult) with one
// message per localizable runtime error of `errors`. Every service's create<S>ErrorInput and
// create<S>ErrorResult.
dwixruntime::core::MethodResult createErrorInput(const std::vector<base::Error>& errors,
                                                 std::string_view message);
dwixruntime::core::MethodResult createErrorResult(const std::vector<base::Error>& errors,
                                                  std::string_view message);

}  // namespace peldor::dwixgen::peldor
