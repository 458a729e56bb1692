/*
 * Turns a table of operations into an ApiInterface that converts wire values to native ones, calls
 * the provider and converts its answer back. The constructor checks the table and builds each
 * operation's metadata once; Invoke then finds the entry by name and Run does the work. Bad input
 * is answered with invalid_argument, while an undeclared provider error or an unconvertible output
 * gives internal_server_error. A streaming operation answers at once with a channel that a
 * background task fills through two pumps, one for results and one for errors. These tasks refer
 * to the skeleton's entries, so they have to end before it does.
 */
#include "dwixgen/peldor/api_skeleton.h"

#include <cctype>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "base/errors/panic.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "base/sync/owned_tasks.h"
#include "dwixruntime/bindings/error_values.h"
#include "dwixruntime/bindings/errors_to_error.h"
#include "dwixruntime/bindings/operation_input.h"
#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/logger.h"
#include "dwixruntime/protocol/operation_metadata.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace bindings = dwixruntime::bindings;
namespace core = dwixruntime::core;
namespace data = dwixruntime::data;
namespace log = dwixruntime::log;
using dwixruntime::protocol::OperationMetadata;

// "getDefault" for "get_default": the name of an operation's method in the logs.
std::string MethodName(std::string_view operation) {
  std::string name;
  bool upper = false;
  for (char c : operation) {
    if (c == '_') {
      // An underscore is dropped and capitalizes the next letter only once the name has begun:
      // "_get" gives "get", and "a__b" gives "aB".
      upper = !name.empty();
      continue;
    }
    // toupper is defined only for values of unsigned char and EOF, so a char that may be negative
    // is cast first.
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

// Logs the message for the server's side and gives the client the definition's error built from
// `errors`. The message text itself is not put into the answer.
core::MethodResult ErrorAnswer(const bindings::ErrorDefinitionPtr& definition,
                               const std::vector<base::Error>& errors, std::string_view message) {
  log::Error(message);
  return core::NewMethodResult(nullptr, bindings::CreateErrorValueFromMessages(definition, errors));
}

// The error record a provider returned, as a native value of its own type; nil for an error that
// carries none.
bindings::NativeValue ErrorRecord(const base::Error& err) {
  // Two cases end in nil: the error carries no structure pointer, or it carries one that is null.
  const auto* record = err.As<std::shared_ptr<const bindings::Structure>>();
  if (record == nullptr || *record == nullptr) return {};
  return (*record)->NativeSelf();
}

// The constructor fills operations_ and nothing changes it afterwards. Calls on several threads
// can therefore read it without a lock, and references to its entries hold for as long as the
// skeleton lives.
class ApiSkeleton final : public core::ApiInterface {
 public:
  explicit ApiSkeleton(Service service)
      : interfaceName_(std::move(service.id)), skeletonName_(std::move(service.skeletonName)) {
    // One map of method identifiers, held by the interface definition and read from it.
    std::map<std::string, core::MethodIdentifier> methodIdentifiers;
    // This pass only copies names, since the next loop moves the operations away. A repeated name
    // is ignored by emplace here and caught below.
    for (const Operation& op : service.operations) {
      methodIdentifiers.emplace(
          op.name, core::MethodIdentifier(core::InterfaceIdentifier(interfaceName_), op.name));
    }
    interfaceDefinition_ = core::InterfaceDefinition(core::InterfaceIdentifier(interfaceName_),
                                                     std::move(methodIdentifiers));
    for (Operation& op : service.operations) {
      // An operation is either streaming or plain; having a stream call decides which of the two
      // arities counts. Checking here makes a wrong table fail when the service is built and not
      // at the first call, where Run sizes the arguments by the parameter list.
      const size_t arity = op.stream.call ? op.stream.arity : op.call.arity;
      if (arity != op.parameters.size()) {
        throw base::Panic(skeletonName_ + "." + op.name + ": " +
                          std::to_string(op.parameters.size()) +
                          " parameters for a provider method of " + std::to_string(arity));
      }
      if (operations_.contains(op.name)) {
        throw base::Panic(skeletonName_ + " names the operation " + op.name + " twice");
      }
      // The name, metadata and output are taken from the operation before it is moved into its
      // entry; afterwards its fields may be empty.
      std::string name = op.name;
      OperationMetadata metadata = NewMetadata(op);
      bindings::BindingTypePtr output = ResolvedOnce(op.output);
      operations_.emplace(std::move(name),
                          Entry{std::move(op), std::move(metadata), std::move(output)});
    }
  }

  core::InterfaceDefinition Definition() const override { return interfaceDefinition_; }
  core::InterfaceIdentifier Identifier() const override {
    return core::InterfaceIdentifier(interfaceName_);
  }

  // Null means either an unknown operation or one whose bindings could not be turned into a
  // definition when the skeleton was built.
  core::MethodDefinitionPtr MethodDefinition(
      const core::MethodIdentifier& methodId) const override {
    auto op = operations_.find(methodId.Name());
    return op == operations_.end() ? nullptr : op->second.metadata.MethodDefinition();
  }

  // The entry is chosen by the method's name alone. An unknown name is answered with
  // internal_server_error, without touching the input.
  core::MethodResult Invoke(const core::ExecutionContextPtr& ctx,
                            const core::MethodIdentifier& methodId,
                            const data::DataValuePtr& input) override {
    auto op = operations_.find(methodId.Name());
    if (op == operations_.end()) return createErrorResult({}, "Invalid method call");
    return Run(op->second, ctx, input);
  }

  // The pointer refers into operations_ and is valid only while the skeleton exists.
  const OperationMetadata* Metadata(std::string_view operation) const {
    auto op = operations_.find(operation);
    return op == operations_.end() ? nullptr : &op->second.metadata;
  }

  size_t OpenStreams() const { return streams_.Running(); }

 private:
  struct Entry {
    Operation op;
    OperationMetadata metadata;
    // The output's binding with its outer reference resolved, which would otherwise build the
    // record type anew for every answer.
    bindings::BindingTypePtr output;
  };

  // Resolves the outermost reference only. A binding that is no reference, or whose reference
  // yields null, is returned as it is.
  static bindings::BindingTypePtr ResolvedOnce(const bindings::BindingTypePtr& output) {
    auto reference = bindings::BindingAs<bindings::ReferenceType>(output);
    if (reference == nullptr) return output;
    bindings::BindingTypePtr target = reference->Resolve();
    return target != nullptr ? target : output;
  }

  OperationMetadata NewMetadata(const Operation& op) const {
    dwixruntime::protocol::BindingMap errorBindingMap;
    std::vector<std::string> errorIds;
    for (const DeclaredError& error : op.errors) {
      // Keyed by error id, because ProviderError later finds the binding by the text of the error
      // that the provider returned.
      errorBindingMap.emplace(error.id, error.binding);
      errorIds.push_back(error.id);
    }
    auto inputType = bindings::NewOperationInputType(op.parameters);
    // Reads the input type through a reference, so it has to run before the type is moved into the
    // metadata below.
    auto restMetadata = NewRestMetadata(skeletonName_ + "." + op.name, op.rest, *inputType,
                                        op.parameters, errorIds);
    return OperationMetadata(MethodDefinitionOf(op), std::move(inputType), op.output,
                             std::move(errorBindingMap), std::move(restMetadata));
  }

  // The operation's method definition, or null (logged) when a binding cannot become one.
  core::MethodDefinitionPtr MethodDefinitionOf(const Operation& op) const {
    // Input, output and errors are converted one after another, and any failure gives up the whole
    // definition. The skeleton is still built in that case: the operation stays callable, but
    // MethodDefinition returns null for it.
    const bindings::TypeConverter converter;
    const std::string method = MethodName(op.name);
    auto input = converter.ConvertToDataDefinition(bindings::NewOperationInputType(op.parameters));
    auto output = converter.ConvertToDataDefinition(op.output);
    if (!input.errors.empty()) {
      log::Errorf("Error in ConvertToDataDefinition for %s.%s method's input - %s", skeletonName_,
                  method, bindings::DWIXerrorsToError(input.errors));
      return nullptr;
    }
    if (!output.errors.empty()) {
      log::Errorf("Error in ConvertToDataDefinition for %s.%s method's output - %s", skeletonName_,
                  method, bindings::DWIXerrorsToError(output.errors));
      return nullptr;
    }
    std::vector<core::ErrorDefinitionPtr> errors;
    for (const DeclaredError& error : op.errors) {
      auto definition = converter.ConvertToDataDefinition(error.binding);
      if (!definition.errors.empty()) {
        log::Errorf("Error in ConvertToDataDefinition for %s.%s method's errors.%s error - %s",
                    skeletonName_, method, error.recordName,
                    bindings::DWIXerrorsToError(definition.errors));
        return nullptr;
      }
      errors.push_back(std::dynamic_pointer_cast<const data::ErrorDefinition>(definition.value));
    }
    return core::NewMethodDefinition(core::MethodIdentifier(Identifier(), op.name), input.value,
                                     output.value, errors);
  }

  // Extracts the arguments, calls the provider and converts the answer. An operation without
  // parameters skips the extraction entirely, so its input is not even checked for being a
  // structure.
  core::MethodResult Run(const Entry& entry, const core::ExecutionContextPtr& ctx,
                         const data::DataValuePtr& input) {
    const bindings::TypeConverter converter;
    std::vector<bindings::NativeValue> args(entry.op.parameters.size());
    if (!args.empty()) {
      auto structure = data::ValueAs<data::StructValue>(input);
      // The input is of another kind or absent. The message names the kind received, as the
      // converter's own message does for a wrong field.
      if (structure == nullptr) {
        return createErrorInput({dwixruntime::l10n::NewRuntimeError(
                                    "dwix.bindings.typeconverter.unexpected.runtime.value",
                                    {{"expectedType", "STRUCTURE"},
                                     {"actualType", std::string(data::KindName(input))}})},
                                "Invalid input");
      }
      const bindings::StructValueExtractor extractor = bindings::NewStructValueExtractor(
          entry.metadata.InputType(), std::move(structure), converter);
      // args[i] belongs to parameters[i], the order in which the call wrapper hands them to the
      // provider method. The first failure returns, so for "update" without an id the spec is
      // never extracted and the provider not called.
      for (size_t i = 0; i < args.size(); ++i) {
        auto [value, errors] = extractor.ExtractValue(entry.op.parameters[i].wireName);
        if (!errors.empty()) return createErrorInput(errors, "Invalid input");
        args[i] = std::move(value);
      }
    }

    if (entry.op.stream.call) {
      ProviderStream stream = entry.op.stream.call(args, ctx);
      // A call without an execution context gets the background context, so its stream ends when
      // the pumps finish or the skeleton goes.
      return StartStream(entry.metadata, std::move(stream),
                         ctx != nullptr ? ctx->Context() : base::Context::Background());
    }
    ProviderAnswer answer = entry.op.call.call(args, ctx);
    // The error is looked at before the output, so whatever output came with an error is dropped.
    if (answer.err) return ProviderError(entry.metadata, answer.err, converter);
    auto [value, errors] = converter.ConvertToDwix(answer.output, entry.output);
    if (!errors.empty()) return createErrorResult(errors, "Invalid output");
    return core::NewMethodResult(std::move(value), nullptr);
  }

  // The answer to an error a provider returned: the declared error it names, converted with that
  // error's binding.
  static core::MethodResult ProviderError(const OperationMetadata& metadata, const base::Error& err,
                                          const bindings::TypeConverter& converter) {
    // An error's text is expected to be the id of a declared error, such as that of not_found; any
    // other text, even that of a standard error the operation does not list, is answered as an
    // internal error.
    auto declared = metadata.ErrorBindingMap().find(err.Text());
    if (declared == metadata.ErrorBindingMap().end()) {
      return createErrorResult({err}, "Invalid error returned by server");
    }
    // The record is converted with the declared binding. If it does not fit, the client gets an
    // internal error in its place.
    auto [value, errors] = converter.ConvertToDwix(ErrorRecord(err), declared->second);
    if (!errors.empty()) return createErrorResult(errors, "Invalid error");
    return core::NewMethodResult(nullptr, data::ValueAs<data::ErrorValue>(value));
  }

  // The answer of a streaming operation: its result stream, fed by a stream task of its own.
  core::MethodResult StartStream(const OperationMetadata& metadata, ProviderStream provider,
                                 const base::Context& callCtx) {
    const base::Chan<core::MethodResult> stream(0);
    // The task holds its own handle on the channel and its own copy of the call's context, since
    // StartStream returns while the task runs. Metadata is held by reference and stays valid
    // because streams_ is destroyed before operations_.
    streams_.Start([&metadata, provider = std::move(provider), stream, callCtx,
                    lifetime = streams_.Lifetime()] {
      RunStream(metadata, provider, stream, callCtx, lifetime);
    });
    // Neither output nor error is set; the caller reads the results from the attached stream.
    core::MethodResult answer = core::NewMethodResult(nullptr, nullptr);
    answer.SetResponseStream(stream);
    return answer;
  }

  // The stream task: runs both pumps until they end, then closes the stream. The pumps wait on
  // a context that ends with the call or with the skeleton.
  static void RunStream(const OperationMetadata& metadata, const ProviderStream& provider,
                        const base::Chan<core::MethodResult>& stream, const base::Context& callCtx,
                        const base::Context& lifetime) {
    auto [ctx, cancel] = base::WithCancel(callCtx);
    // Links the second way to end: the skeleton's lifetime ending cancels the same context that
    // already ends with the call, so the pumps need to watch only one.
    base::DoneCallback skeletonGone = lifetime.OnDone(cancel);
    const base::Chan<bool> done(0);
    {
      // The block ends by joining both threads. Only then is the stream closed, so no pump can
      // send on a closed channel or use `done` and `ctx` after they are gone.
      std::jthread results([&] { PumpResults(metadata, provider, stream, done, ctx); });
      std::jthread errors([&] { PumpErrors(metadata, provider, stream, done, ctx); });
    }
    stream.Close();
    // The callback is withdrawn before the context is released, as it is no longer needed once
    // both pumps have ended.
    skeletonGone.Stop();
    cancel();
  }

  // Hands each converted result over until the provider's result queue is closed, the call has
  // ended or a result does not convert; then signals `done`, once.
  static void PumpResults(const OperationMetadata& metadata, const ProviderStream& provider,
                          const base::Chan<core::MethodResult>& stream,
                          const base::Chan<bool>& done, const base::Context& ctx) {
    const bindings::TypeConverter converter;
    while (std::optional<bindings::NativeValue> result = provider.take(ctx)) {
      auto [value, errors] = converter.ConvertToDwix(*result, metadata.OutputType());
      if (!errors.empty()) {
        // The failed conversion is reported as an element of the stream, and no further result is
        // taken. Leaving the loop by break still leads to the signal below.
        stream.Send(ctx, createErrorResult(errors, "Invalid output"));
        break;
      }
      if (!stream.Send(ctx, core::NewMethodResult(std::move(value), nullptr))) break;
    }
    // Sent on every way out of the loop, since the error pump waits for it. With the context ended
    // the send gives up and does not block.
    done.Send(ctx, true);
  }

  // Keeps the last error of the provider's error queue until it is closed and, once the result
  // pump is done, answers it as the stream's last element.
  static void PumpErrors(const OperationMetadata& metadata, const ProviderStream& provider,
                         const base::Chan<core::MethodResult>& stream, const base::Chan<bool>& done,
                         const base::Context& ctx) {
    base::Error kept;
    for (;;) {
      base::RecvResult<base::Error> next = provider.errors.Recv(ctx);
      // On cancellation nothing is answered, not even an error already kept, because nobody is
      // waiting for the stream any more.
      if (next.status == base::RecvStatus::kCanceled) return;
      if (next.status == base::RecvStatus::kClosed) break;
      // A later error replaces an earlier one: if the provider queues A and then B, only B is
      // answered.
      kept = std::move(*next.item);
    }
    // Waiting for `done` puts the error behind the last result. Without an error nothing is sent,
    // and the closing of the stream alone marks its end.
    if (!done.Recv(ctx).ok() || !kept) return;
    stream.Send(ctx, ProviderError(metadata, kept, bindings::TypeConverter()));
  }

  const std::string interfaceName_;
  const std::string skeletonName_;
  core::InterfaceDefinition interfaceDefinition_;
  // The transparent comparison lets Metadata look up a string_view without making a string of it.
  std::map<std::string, Entry, std::less<>> operations_;
  // Last, so that the stream tasks are joined before what they read goes.
  base::OwnedTasks streams_;
};

}  // namespace

// For a standard error the binding is looked up by the kind's id. Being usable as a conversion,
// this lets a service table list kinds such as kNotFound directly.
DeclaredError::DeclaredError(const dwixlib::dwix::std_::errors::ErrorKind& kind)
    : DeclaredError(kind, bindings::BindingAs<bindings::ErrorType>(
                              dwixlib::dwix::std_::errors::ERROR_BINDINGS_MAP().at(kind.id))) {}

DeclaredError::DeclaredError(const dwixlib::dwix::std_::errors::ErrorKind& kind,
                             std::shared_ptr<const bindings::ErrorType> errorBinding)
    : id(kind.id), recordName(kind.record), binding(std::move(errorBinding)) {}

std::shared_ptr<core::ApiInterface> NewApiSkeleton(Service service) {
  return std::make_shared<ApiSkeleton>(std::move(service));
}

// Returns 0 for an interface that was not made by NewApiSkeleton, the same as for one without
// running streams.
size_t OpenStreams(const core::ApiInterface& skeleton) {
  const auto* ours = dynamic_cast<const ApiSkeleton*>(&skeleton);
  return ours == nullptr ? 0 : ours->OpenStreams();
}

// Null stands for two cases: the interface is of another type, or it has no operation of that
// name.
const OperationMetadata* MethodMetadata(const core::ApiInterface& skeleton,
                                        std::string_view operation) {
  const auto* ours = dynamic_cast<const ApiSkeleton*>(&skeleton);
  return ours == nullptr ? nullptr : ours->Metadata(operation);
}

// For input the client got wrong; the answer is always invalid_argument, whether or not the
// operation declares it.
core::MethodResult createErrorInput(const std::vector<base::Error>& errors,
                                    std::string_view message) {
  return ErrorAnswer(bindings::INVALID_ARGUMENT_ERROR_DEF(), errors, message);
}

// For failures on the server's side, such as an output that does not fit its binding; the answer
// is internal_server_error.
core::MethodResult createErrorResult(const std::vector<base::Error>& errors,
                                     std::string_view message) {
  return ErrorAnswer(bindings::INTERNAL_SERVER_ERROR_DEF(), errors, message);
}

}  // namespace peldor::dwixgen::peldor
