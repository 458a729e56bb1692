/*
 * Carries out unary and streamed calls along one path: Prepare makes the context and packs the
 * arguments, the connector's provider invokes the operation, and the answer is converted by the
 * result binding or by ConvertError. A unary call does all this on the caller's thread. A streamed
 * call invokes there too, then leaves the conversion to a thread running ConvertStream, which ends
 * with the stream or its cancellation. Both return before invoking when an argument did not
 * convert.
 */
#include "dwixlib/client/service_client.h"

#include <map>
#include <utility>

#include "dwixruntime/bindings/errors_to_error.h"
#include "dwixruntime/bindings/operation_input.h"
#include "dwixruntime/core/method_result.h"

namespace peldor::dwixlib::client {
namespace {

namespace bindings = dwixruntime::bindings;
namespace core = dwixruntime::core;
namespace errors = dwix::std_::errors;

// Tries the record types in the order given. The null pointers are never read; they only carry
// each type into the lambda. The first match sets `err`, which makes the remaining tries return at
// once.
template <class... Records>
base::Error FirstStdError(const bindings::NativeValue& native) {
  base::Error err;
  auto tryRecord = [&]<class Record>(const Record*) {
    if (err) return;
    if (const Record* record = bindings::NativeAs<Record>(native)) err = errors::ToError(*record);
  };
  (tryRecord(static_cast<const Records*>(nullptr)), ...);
  return err;
}

// The client's own table is asked first, so an own entry takes precedence over a standard error of
// the same name. A name in neither gives null.
bindings::BindingTypePtr ErrorBinding(const ErrorTable& own, std::string_view name) {
  if (auto entry = own.find(name); entry != own.end()) return entry->second.binding();
  const auto& standard = errors::ERROR_BINDINGS_MAP();
  auto entry = standard.find(name);
  return entry != standard.end() ? entry->second : nullptr;
}

// An error reply converted: the native error record made an error, or the errors of its
// conversion.
struct ConvertedError {
  base::Error err;
  std::vector<base::Error> conversionErrors;
};

// The error's name picks both the binding and the function that makes the error, so `toError` gets
// a record built by the binding of its own entry. Names outside the client's table go through the
// standard records.
ConvertedError ConvertError(const ErrorTable& own, const bindings::TypeConverter& converter,
                            const std::shared_ptr<dwixruntime::data::ErrorValue>& value) {
  auto [native, conversionErrors] =
      converter.ConvertToNative(value, ErrorBinding(own, value->Name()));
  // Without a usable native record the conversion errors take the place of the error, and callers
  // must look at them before `err`.
  if (!conversionErrors.empty()) return {{}, std::move(conversionErrors)};
  if (auto entry = own.find(value->Name()); entry != own.end()) {
    return {entry->second.toError(native), {}};
  }
  return {StdErrorFromNative(native), {}};
}

// A call made ready to send: its execution context, the converter it uses and its input.
struct PreparedCall {
  core::ExecutionContextPtr ctx;
  bindings::TypeConverter converter;
  std::shared_ptr<dwixruntime::data::StructValue> input{};
  std::vector<base::Error> inputErrors{};
};

// Problems with arguments are not returned early: they come back in `inputErrors`, which the
// caller must check before it uses `input`.
PreparedCall Prepare(dwixruntime::protocol::client::Connector& connector, const ClientOperation& op,
                     std::initializer_list<Argument> args, bool streaming) {
  // The converter is kept with the call, so its input, output and errors all go through the same
  // one.
  PreparedCall call{.ctx = connector.NewExecutionContext(), .converter = connector.TypeConverter()};
  if (op.restMetadata != nullptr) {
    call.ctx->SetConnectionMetadata(
        core::RESTMetadataKey,
        bindings::MakeNative(
            std::make_shared<dwixruntime::protocol::OperationRestMetadata>(op.restMetadata())));
  }
  call.ctx->SetConnectionMetadata(core::StreamingResponseKey, bindings::MakeNative(streaming));
  bindings::StructValueBuilder builder(op.inputType(), call.converter);
  for (const Argument& arg : args) builder.AddStructField(std::string(arg.nativeName), arg.value);
  auto [input, inputErrors] = builder.GetStructValue();
  call.input = std::move(input);
  call.inputErrors = std::move(inputErrors);
  return call;
}

// The items of a streamed answer; a provider that answered with one plain result gives a stream
// of that one.
base::Chan<core::MethodResult> ItemsOf(core::MethodResult result) {
  if (result.IsResponseStream() && result.ResponseStream().has_value()) {
    return *result.ResponseStream();
  }
  // Room for one item lets TrySend succeed although nobody is receiving yet. Closing afterwards
  // gives the reader that item and then the end, as with a real stream.
  base::Chan<core::MethodResult> single(1);
  single.TrySend(std::move(result));
  single.Close();
  return single;
}

// The body of a stream's converting task.
void ConvertStream(const base::Context& ctx, const base::Chan<core::MethodResult>& items,
                   const ResultSink& sink, const base::Chan<base::Error>& errorQueue,
                   const bindings::TypeConverter& converter,
                   bindings::BindingTypePtr (*resultType)(), const ErrorTable& own) {
  // Hands over the errors in order and returns false as soon as the call is cancelled, leaving the
  // rest undelivered.
  auto sendEach = [&](std::vector<base::Error>& errs) {
    for (base::Error& err : errs) {
      if (ctx.IsDone() || !errorQueue.Send(ctx, std::move(err))) return false;
    }
    return true;
  };
  for (;;) {
    base::RecvResult<core::MethodResult> item = items.Recv(ctx);
    // Left when the stream has ended or the call is cancelled, even if an item arrived together
    // with the cancellation.
    if (!item.ok() || ctx.IsDone()) break;
    bool handedOver = false;
    if (item.item->Error() != nullptr) {
      ConvertedError converted = ConvertError(own, converter, item.item->Error());
      // A hand-over completes at once when the consumer already waits, so a cancellation that
      // came during the conversion is looked at first.
      if (ctx.IsDone()) break;
      handedOver = converted.conversionErrors.empty()
                       ? errorQueue.Send(ctx, std::move(converted.err))
                       : sendEach(converted.conversionErrors);
    } else {
      auto [native, conversionErrors] =
          converter.ConvertToNative(item.item->Output(), resultType());
      if (ctx.IsDone()) break;
      handedOver =
          conversionErrors.empty() ? sink.deliver(ctx, native) : sendEach(conversionErrors);
    }
    // A failed hand-over means that the context ended, so there is no consumer to convert further
    // items for. An error item that was delivered does not stop the loop.
    if (!handedOver) break;
  }
  // The results queue closes first, so a consumer that sees the error queue closed knows that no
  // result can follow.
  sink.close();
  errorQueue.Close();
  // After a cancellation the connector's reader may still hold an item for this task; taking it
  // lets that reader end as well.
  while (items.Recv(base::Context::Background()).ok()) {
  }
}

}  // namespace

base::Error StdErrorFromNative(const bindings::NativeValue& native) {
  return FirstStdError<
      errors::AlreadyExists, errors::AlreadyInDesiredState, errors::Canceled,
      errors::ConcurrentChange, errors::Error, errors::FeatureInUse, errors::InternalServerError,
      errors::InvalidArgument, errors::InvalidElementConfiguration, errors::InvalidElementType,
      errors::InvalidRequest, errors::NotAllowedInCurrentState, errors::NotFound,
      errors::OperationNotFound, errors::ResourceBusy, errors::ResourceInUse,
      errors::ResourceInaccessible, errors::ServiceUnavailable, errors::TimedOut,
      errors::UnableToAllocateResource, errors::Unauthenticated, errors::Unauthorized,
      errors::UnexpectedInput, errors::Unsupported, errors::UnverifiedPeer>(native);
}

ServiceClient::ServiceClient(std::shared_ptr<dwixruntime::protocol::client::Connector> connector,
                             std::string serviceId,
                             std::initializer_list<std::string_view> operations, ErrorTable errors)
    : connector_(std::move(connector)),
      errors_(std::make_shared<const ErrorTable>(std::move(errors))) {
  // Copied into each method identifier by the loop, so it can be moved into the definition only
  // afterwards.
  core::InterfaceIdentifier service(std::move(serviceId));
  std::map<std::string, core::MethodIdentifier> methods;
  for (std::string_view name : operations) {
    methods.emplace(std::string(name), core::MethodIdentifier(service, std::string(name)));
  }
  interfaceDefinition_ = core::InterfaceDefinition(std::move(service), std::move(methods));
}

bindings::BindingTypePtr ServiceClient::GetErrorBindingType(std::string_view name) const {
  return ErrorBinding(*errors_, name);
}

base::Result<bindings::NativeValue> ServiceClient::call(
    const ClientOperation& op, std::initializer_list<Argument> args) const {
  PreparedCall call = Prepare(*connector_, op, args, false);
  // Returns before Invoke, so a bad argument sends nothing.
  if (!call.inputErrors.empty()) return {{}, bindings::DWIXerrorsToError(call.inputErrors)};
  core::MethodResult result = connector_->GetApiProvider()->Invoke(
      interfaceDefinition_.Identifier().Name(), op.name, call.input, call.ctx);
  if (result.Error() != nullptr) {
    ConvertedError converted = ConvertError(*errors_, call.converter, result.Error());
    if (!converted.conversionErrors.empty()) {
      return {{}, bindings::DWIXerrorsToError(converted.conversionErrors)};
    }
    return {{}, std::move(converted.err)};
  }
  // Tested after the error branch, so an operation without result still reports its failure.
  if (op.resultType == nullptr) return {};
  auto [native, conversionErrors] =
      call.converter.ConvertToNative(result.Output(), op.resultType());
  if (!conversionErrors.empty()) return {{}, bindings::DWIXerrorsToError(conversionErrors)};
  return {std::move(native), {}};
}

// A streamed operation needs a `resultType`, because ConvertStream calls it for every output item
// without checking for null.
ServiceClient::StreamStart ServiceClient::stream(const ClientOperation& op,
                                                 std::initializer_list<Argument> args,
                                                 ResultSink sink) const {
  PreparedCall call = Prepare(*connector_, op, args, true);
  // The cancellable context replaces the call's own before Invoke, so one cancel function stops
  // both the connector's reading and the converting task.
  auto [callCtx, cancel] = base::WithCancel(call.ctx->Context());
  call.ctx->WithContext(callCtx);
  // The null task tells Stream to return no results queue. `cancel` is still handed out, so
  // Cancel() stays callable on such a stream.
  if (!call.inputErrors.empty()) return {cancel, core::GetErrorChan(call.inputErrors), nullptr};

  base::Chan<core::MethodResult> items = ItemsOf(connector_->GetApiProvider()->Invoke(
      interfaceDefinition_.Identifier().Name(), op.name, call.input, call.ctx));
  base::Chan<base::Error> errorQueue;
  // The thread starts inside this constructor and may run before `stream` returns, so what it
  // needs is captured by value. `own` shares the error table and keeps it alive if the client goes
  // first. `cancel` is copied here because the caller gets it as well.
  auto task = std::make_shared<StreamTask>(
      cancel, [ctx = std::move(callCtx), items, sink = std::move(sink), errorQueue,
               converter = call.converter, resultType = op.resultType, own = errors_] {
        ConvertStream(ctx, items, sink, errorQueue, converter, resultType, *own);
      });
  return {std::move(cancel), std::move(errorQueue), std::move(task)};
}

}  // namespace peldor::dwixlib::client
