// ServiceClient: what every generated client of a remote dwix service stands on. A generated
// client holds one, made from its connector, its service id with the names of its operations and
// its own table of errors, and calls it with one description per operation:
//
//   const ClientOperation kGet = {.name = "get",
//                                 .inputType = queriesGetInputType,
//                                 .resultType = [] { return make::Ref(QueriesInfoBindingType); },
//                                 .restMetadata = queriesGetRestMetadata};
//   base::Result<QueriesInfo> Get(const std::string& query) const {
//     return client_.Call<QueriesInfo>(kGet, {Arg("Query", query)});
//   }
//
// A unary call takes the connector's type converter and a new execution context, puts the
// operation's REST mapping ("RESTMetadata", when it has one) and "StreamingResponse" false into
// the context's connection metadata, packs the arguments into the "operation-input" structure (a
// failure there returns the joined conversion errors and sends nothing), invokes the operation
// and converts the answer: an error value by the binding GetErrorBindingType gives for its name,
// returned as the native error record made an error (its text is the error id; the standard
// errors are found with dwixlib::dwix::std_::errors::AsStdError), or the output by the
// operation's result binding.
// A conversion that fails returns its joined errors (DWIXerrorsToError) and an empty result.
//
// Stream (result_stream.h) is the streamed shape of the same call.
//
// A ServiceClient never changes after construction: any number of threads may call it at once.
// Each call reads the connector's security context once, when its execution context is made.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors/error.h"
#include "dwixlib/client/result_stream.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/native.h"
#include "dwixruntime/core/identifiers.h"
#include "dwixruntime/protocol/client/client_connector.h"
#include "dwixruntime/protocol/operation_rest_metadata.h"

namespace peldor::dwixlib::client {

// One native argument of a call: the native name of its input field ("Query") and the value,
// which the call only reads while it runs.
struct Argument {
  std::string_view nativeName;
  dwixruntime::bindings::NativeValue value;
};

template <class T>
Argument Arg(std::string_view nativeName, const T& value) {
  return {nativeName, dwixruntime::bindings::BorrowNative(value)};
}

// One operation of the service, as its client calls it. Each function builds anew on every call.
struct ClientOperation {
  std::string_view name;  // on the wire: "create"
  // The "operation-input" structure of the operation's input fields.
  std::shared_ptr<const dwixruntime::bindings::StructType> (*inputType)() = nullptr;
  // The binding of the result; null for an operation without result, whose output is ignored.
  dwixruntime::bindings::BindingTypePtr (*resultType)() = nullptr;
  // The REST mapping the call carries in its context; the JSON-RPC client does not read it.
  // Null for a client that speaks JSON-RPC only: its calls carry none.
  dwixruntime::protocol::OperationRestMetadata (*restMetadata)() = nullptr;
};

// An error the service declares beyond the standard ones: its binding, and how its native record
// (of the binding's native type) becomes an error.
struct ServiceError {
  dwixruntime::bindings::BindingTypeFunction binding;
  std::function<base::Error(dwixruntime::bindings::NativeValue&)> toError;
};

// A ServiceError for the error record `Record` (one with an Error() text, as the standard errors
// have), made an error as dwixlib::dwix::std_::errors::ToError makes it.
template <class Record>
ServiceError ErrorOf(dwixruntime::bindings::BindingTypeFunction binding) {
  return {std::move(binding), [](dwixruntime::bindings::NativeValue& native) {
            Record* record = dwixruntime::bindings::NativeAs<Record>(native);
            return dwix::std_::errors::ToError(record != nullptr ? std::move(*record) : Record{});
          }};
}

// A client's own errors by error name.
using ErrorTable = std::map<std::string, ServiceError, std::less<>>;

// The standard-error record a native value holds (one of the 25 kinds), made an error by
// ToError; no error when it holds none of them.
base::Error StdErrorFromNative(const dwixruntime::bindings::NativeValue& native);

class ServiceClient {
 public:
  ServiceClient(std::shared_ptr<dwixruntime::protocol::client::Connector> connector,
                std::string serviceId, std::initializer_list<std::string_view> operations,
                ErrorTable errors = {});

  const std::shared_ptr<dwixruntime::protocol::client::Connector>& connector() const {
    return connector_;
  }
  // The service id and every operation's method identifier by operation name.
  const dwixruntime::core::InterfaceDefinition& interfaceDefinition() const {
    return interfaceDefinition_;
  }
  // The binding of the error `name`: from the client's own table, else from the standard errors'
  // ERROR_BINDINGS_MAP; null for a name in neither.
  dwixruntime::bindings::BindingTypePtr GetErrorBindingType(std::string_view name) const;

  // A unary call of an operation with result R (the native type of its result binding).
  template <class R>
  base::Result<R> Call(const ClientOperation& op, std::initializer_list<Argument> args) const {
    base::Result<dwixruntime::bindings::NativeValue> answer = call(op, args);
    if (answer.err) return {R{}, std::move(answer.err)};
    R* result = dwixruntime::bindings::NativeAs<R>(answer.value);
    return {result != nullptr ? std::move(*result) : R{}, {}};
  }
  // A unary call of an operation without result.
  base::Error CallVoid(const ClientOperation& op, std::initializer_list<Argument> args) const {
    return call(op, args).err;
  }

  // The streamed call of an operation whose every item is an R (result_stream.h).
  template <class R>
  ResultStream<R> Stream(const ClientOperation& op, std::initializer_list<Argument> args) const {
    base::Chan<R> results;
    auto deliver = [results](const base::Context& ctx, dwixruntime::bindings::NativeValue& item) {
      R* result = dwixruntime::bindings::NativeAs<R>(item);
      return results.Send(ctx, result != nullptr ? std::move(*result) : R{});
    };
    StreamStart start = stream(op, args, {std::move(deliver), [results] { results.Close(); }});
    if (start.task == nullptr) {
      return ResultStream<R>(std::nullopt, std::move(start.cancel), std::move(start.errors), {});
    }
    return ResultStream<R>(std::move(results), std::move(start.cancel), std::move(start.errors),
                           std::move(start.task));
  }

 private:
  struct StreamStart {
    base::CancelFunc cancel;
    base::Chan<base::Error> errors;
    // None when nothing was sent.
    std::shared_ptr<StreamTask> task;
  };

  base::Result<dwixruntime::bindings::NativeValue> call(const ClientOperation& op,
                                                        std::initializer_list<Argument> args) const;
  StreamStart stream(const ClientOperation& op, std::initializer_list<Argument> args,
                     ResultSink sink) const;

  std::shared_ptr<dwixruntime::protocol::client::Connector> connector_;
  dwixruntime::core::InterfaceDefinition interfaceDefinition_;
  // Shared with the converting tasks of streams, which may outlive the client.
  std::shared_ptr<const ErrorTable> errors_;
};

}  // namespace peldor::dwixlib::client
