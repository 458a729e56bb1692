// How a skeleton calls a provider method without code of its own per operation: Calls<&Method>
// binds one method of a service's provider interface to the provider and adapts it to the one
// shape the skeleton calls (api_skeleton.h).
//
// A service's provider interface <S>Provider is an abstract class with one pure virtual method
// per operation, named by the operation in camel case with an upper-case first letter
// ("get_default" to GetDefault) and declared in alphabetical order. A method takes the operation's
// parameters in definition order and the execution context last, and returns base::Result<T> (the
// native output) or base::Error (a void operation); an error the operation declares is the standard
// error record made an error by dwixlib's ToError:
//
//   virtual base::Result<AcqSpecsInfo> Get(const std::string& id,
//                                          const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
//
// A parameter's native form: the binding's native type for a required parameter (a record by
// value, or by const reference), std::optional of it for an optional one, and std::vector for an
// optional list, which an absent value leaves empty. An argument the skeleton extracted is moved
// into the call when it has exactly that type; any other (an absent optional) becomes the
// parameter's empty value.
//
// A streaming operation's method (data_stream.h) returns ResultQueues<T> instead: the queue of
// its results and the queue of its error, which the provider closes when the stream ends.
// Streams<&Method> adapts it as Calls does.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "dwixruntime/bindings/native.h"
#include "dwixruntime/core/execution_context.h"

namespace peldor::dwixgen::peldor {

// What a provider method answered: its native output (none for a void method, and none beside
// an error: an output returned together with an error is dropped) and its error.
struct ProviderAnswer {
  dwixruntime::bindings::NativeValue output;
  base::Error err;
};

// A provider method bound to its provider. `call` takes `arity` arguments, one per parameter
// in order, as StructValueExtractor gave them (a nil value for an absent optional); it may be
// called from any number of threads at once, as the provider must allow.
struct ProviderCall {
  size_t arity = 0;
  std::function<ProviderAnswer(std::vector<dwixruntime::bindings::NativeValue>& args,
                               const dwixruntime::core::ExecutionContextPtr& ctx)>
      call;
};

// What a streaming provider method hands back: its results, in order, and at most one error
// that ends the stream (the last one put counts). The provider closes both when the stream ends,
// on every path.
template <class T>
struct ResultQueues {
  base::Chan<T> results;
  base::Chan<base::Error> errors;
};

// A streaming method's queues as the skeleton reads them: `take` waits for the next result and
// gives its native value, or nothing once the result queue is closed or `ctx` ended.
struct ProviderStream {
  std::function<std::optional<dwixruntime::bindings::NativeValue>(const base::Context& ctx)> take;
  base::Chan<base::Error> errors;
};

// A streaming provider method bound to its provider, as ProviderCall is.
struct StreamingCall {
  size_t arity = 0;
  std::function<ProviderStream(std::vector<dwixruntime::bindings::NativeValue>& args,
                               const dwixruntime::core::ExecutionContextPtr& ctx)>
      call;
};

namespace detail {

template <class M>
struct MethodTraits;

template <class P, class R, class... A>
struct MethodTraits<R (P::*)(A...)> {
  using Provider = P;
  using Return = R;
  using Params = std::tuple<A...>;
  static constexpr size_t kArity = sizeof...(A) - 1;
  static_assert(sizeof...(A) >= 1 && std::is_same_v<std::tuple_element_t<sizeof...(A) - 1, Params>,
                                                    const dwixruntime::core::ExecutionContextPtr&>,
                "a provider method takes the execution context last");
};

template <class T>
struct Argument {
  static T Take(dwixruntime::bindings::NativeValue& v) {
    if (T* value = dwixruntime::bindings::NativeAs<T>(v)) return std::move(*value);
    return T{};
  }
};

template <class T>
struct Argument<std::optional<T>> {
  static std::optional<T> Take(dwixruntime::bindings::NativeValue& v) {
    if (T* value = dwixruntime::bindings::NativeAs<T>(v)) return std::move(*value);
    return std::nullopt;
  }
};

// Calls the method with the arguments taken from `args` and answers what it returned.
template <auto Method, size_t... I>
typename MethodTraits<decltype(Method)>::Return CallWith(
    typename MethodTraits<decltype(Method)>::Provider& provider,
    [[maybe_unused]] std::vector<dwixruntime::bindings::NativeValue>& args,
    const dwixruntime::core::ExecutionContextPtr& ctx, std::index_sequence<I...>) {
  using Params = typename MethodTraits<decltype(Method)>::Params;
  return (provider.*Method)(
      Argument<std::remove_cvref_t<std::tuple_element_t<I, Params>>>::Take(args[I])..., ctx);
}

template <auto Method>
ProviderAnswer Invoke(typename MethodTraits<decltype(Method)>::Provider& provider,
                      std::vector<dwixruntime::bindings::NativeValue>& args,
                      const dwixruntime::core::ExecutionContextPtr& ctx) {
  using Traits = MethodTraits<decltype(Method)>;
  auto answer = CallWith<Method>(provider, args, ctx, std::make_index_sequence<Traits::kArity>());
  if constexpr (std::is_same_v<typename Traits::Return, base::Error>) {
    return {{}, std::move(answer)};
  } else {
    if (answer.err) return {{}, std::move(answer.err)};
    return {dwixruntime::bindings::MakeNative(std::move(answer.value)), {}};
  }
}

template <class R>
struct QueuedItem;

template <class T>
struct QueuedItem<ResultQueues<T>> {
  using Type = T;
};

}  // namespace detail

// The provider method `Method` (&AcqSpecsProvider::Get) of `provider`, which the call keeps.
template <auto Method>
ProviderCall Calls(
    std::shared_ptr<typename detail::MethodTraits<decltype(Method)>::Provider> provider) {
  using Traits = detail::MethodTraits<decltype(Method)>;
  return {Traits::kArity,
          [provider = std::move(provider)](std::vector<dwixruntime::bindings::NativeValue>& args,
                                           const dwixruntime::core::ExecutionContextPtr& ctx) {
            return detail::Invoke<Method>(*provider, args, ctx);
          }};
}

// The streaming provider method `Method` (&DataStreamProvider::Create) of `provider`, which the
// call keeps.
template <auto Method>
StreamingCall Streams(
    std::shared_ptr<typename detail::MethodTraits<decltype(Method)>::Provider> provider) {
  using Traits = detail::MethodTraits<decltype(Method)>;
  using Item = typename detail::QueuedItem<typename Traits::Return>::Type;
  return {Traits::kArity,
          [provider = std::move(provider)](std::vector<dwixruntime::bindings::NativeValue>& args,
                                           const dwixruntime::core::ExecutionContextPtr& ctx) {
            ResultQueues<Item> queues = detail::CallWith<Method>(
                *provider, args, ctx, std::make_index_sequence<Traits::kArity>());
            return ProviderStream{[results = std::move(queues.results)](const base::Context& wait)
                                      -> std::optional<dwixruntime::bindings::NativeValue> {
                                    base::RecvResult<Item> next = results.Recv(wait);
                                    if (!next.ok()) return std::nullopt;
                                    return dwixruntime::bindings::MakeNative(std::move(*next.item));
                                  },
                                  std::move(queues.errors)};
          }};
}

}  // namespace peldor::dwixgen::peldor
