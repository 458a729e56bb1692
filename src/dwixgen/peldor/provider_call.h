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
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/errors/error.h"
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

template <auto Method, size_t... I>
ProviderAnswer Invoke(typename MethodTraits<decltype(Method)>::Provider& provider,
                      [[maybe_unused]] std::vector<dwixruntime::bindings::NativeValue>& args,
                      const dwixruntime::core::ExecutionContextPtr& ctx,
                      std::index_sequence<I...>) {
  using Traits = MethodTraits<decltype(Method)>;
  using Params = typename Traits::Params;
  if constexpr (std::is_same_v<typename Traits::Return, base::Error>) {
    return {
        {},
        (provider.*Method)(
            Argument<std::remove_cvref_t<std::tuple_element_t<I, Params>>>::Take(args[I])..., ctx)};
  } else {
    auto result = (provider.*Method)(
        Argument<std::remove_cvref_t<std::tuple_element_t<I, Params>>>::Take(args[I])..., ctx);
    if (result.err) return {{}, std::move(result.err)};
    return {dwixruntime::bindings::MakeNative(std::move(result.value)), {}};
  }
}

}  // namespace detail

// The provider method `Method` (&AcqSpecsProvider::Get) of `provider`, which the call keeps.
template <auto Method>
ProviderCall Calls(
    std::shared_ptr<typename detail::MethodTraits<decltype(Method)>::Provider> provider) {
  using Traits = detail::MethodTraits<decltype(Method)>;
  return {Traits::kArity,
          [provider = std::move(provider)](std::vector<dwixruntime::bindings::NativeValue>& args,
                                           const dwixruntime::core::ExecutionContextPtr& ctx) {
            return detail::Invoke<Method>(*provider, args, ctx,
                                          std::make_index_sequence<Traits::kArity>());
          }};
}

}  // namespace peldor::dwixgen::peldor
