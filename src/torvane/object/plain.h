// The one pattern of every plain wrapper operation: build the request record of the API method
// whose stub is S (methods.h), with This the wrapper's reference and the arguments in the
// record's order; send it once through the wrapper's client; return a failure of the stub
// unchanged (no wrapping, retry or log) with an empty result; otherwise make the result of the
// operation's form:
//
//   AsNone     base::Error                    only the success (the response is dropped)
//   AsValue    base::Result<Returnval's type> the response's returned value itself
//   AsTask     base::Result<Task>             a Task on the returned task reference; the
//                                              operation returns once the server accepted it
//   As<W>      base::Result<W>                W(client, returned reference): a new wrapper with
//                                              the wrapper's client and no inventory path;
//                                              As<Reference> picks the kind at run time
//                                              (NewReference, wrappers.h)
//
// An operation is then one line, a row of its kind's table:
//
//   base::Result<Task> Common::Rename(const base::Context& ctx, const std::string& name) const {
//     return Plain<methods::Rename_Task, AsTask>(ctx, *this, name);
//   }
//
// Arguments fill the request's fields after This, in order; fields left out stay empty (absent
// optional fields are not sent). A wrapper argument (anything with Reference()) fills its field
// with that reference; a pointer to one, or a std::optional of one, fills an optional reference
// field (none when null or empty); a list of wrappers fills a list of references. Every other
// argument is copied or moved in as it is, so a yes/no argument for an optional yes/no field is
// sent with the caller's value, false included. To send on another object than the wrapper's
// own (a snapshot's, say), pass Common(client, reference) as the wrapper.
//
// A reply holding neither the response nor a fault (methods/plain.h) fails the value, task and
// wrapper forms with an error naming the method and keeps the none form a success. An operation
// that declares methods::Absent::kSuccess takes it as success without result: its wrapper form
// then returns base::Result<std::optional<W>>, empty for such a reply.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/methods/plain.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/object/common.h"
#include "torvane/object/task.h"
#include "torvane/object/wrappers.h"

namespace peldor::torvane::object {

struct AsNone {};
struct AsValue {};
struct AsTask {};
template <class W>
struct As {};

namespace plain_detail {

template <class T>
concept Wrapper = requires(const T& w) {
  { w.Reference() } -> std::convertible_to<const types::ManagedObjectReference&>;
};

// A container C<W> of wrappers (not of bare references).
template <class T, template <class...> class C>
concept WrappersIn =
    std::is_same_v<T, C<typename T::value_type>> && Wrapper<typename T::value_type> &&
    !std::is_same_v<typename T::value_type, types::ManagedObjectReference>;

// The value an argument puts into its request field.
template <class A>
decltype(auto) Field(A&& arg) {
  using T = std::remove_cvref_t<A>;
  if constexpr (std::is_pointer_v<T> && Wrapper<std::remove_cv_t<std::remove_pointer_t<T>>>) {
    return arg ? std::optional<types::ManagedObjectReference>(arg->Reference()) : std::nullopt;
  } else if constexpr (Wrapper<T> && !std::is_same_v<T, types::ManagedObjectReference>) {
    return types::ManagedObjectReference(arg.Reference());
  } else if constexpr (WrappersIn<T, std::optional>) {
    return arg ? std::optional<types::ManagedObjectReference>(arg->Reference()) : std::nullopt;
  } else if constexpr (WrappersIn<T, std::vector>) {
    std::vector<types::ManagedObjectReference> refs;
    refs.reserve(arg.size());
    for (const auto& w : arg) refs.push_back(w.Reference());
    return refs;
  } else {
    return std::forward<A>(arg);
  }
}

// The request of stub S on `self` with `args` in order; the fields not given keep their
// defaults (empty), as a plain operation means.
template <auto S, class... Args>
dal25::methods::RequestOf<S> Request(const types::ManagedObjectReference& self, Args&&... args) {
  return dal25::methods::RequestOf<S>{self, Field(std::forward<Args>(args))...};
}

// The wrapper R of `ref` on `client`; for R = Reference, of the kind the reference names.
template <class R>
base::Result<R> MakeWrapper(std::shared_ptr<dal25::Client> client,
                            types::ManagedObjectReference ref) {
  if constexpr (std::is_same_v<R, Reference>) {
    return NewReference(std::move(client), std::move(ref));
  } else {
    return {R(std::move(client), std::move(ref)), {}};
  }
}

template <class F>
struct WrapperOf;
template <class R>
struct WrapperOf<As<R>> {
  using type = R;
};

}  // namespace plain_detail

// One plain operation of stub S in form F on the wrapper `w` (see above).
template <auto S, class F, dal25::methods::Absent A = dal25::methods::Absent::kError, class W,
          class... Args>
auto Plain(const base::Context& ctx, const W& w, Args&&... args) {
  namespace methods = dal25::methods;
  const methods::RequestOf<S> req =
      plain_detail::Request<S>(w.Reference(), std::forward<Args>(args)...);
  dal25::Client& client = *w.Client();
  if constexpr (std::is_same_v<F, AsNone>) {
    return methods::CallNone<S>(ctx, client, req);
  } else if constexpr (std::is_same_v<F, AsValue>) {
    return methods::CallValue<S, A>(ctx, client, req);
  } else if constexpr (std::is_same_v<F, AsTask>) {
    static_assert(A == methods::Absent::kError, "the task form needs the task's reference");
    auto [ref, err] = methods::CallValue<S>(ctx, client, req);
    if (err) return base::Result<Task>{{}, err};
    return base::Result<Task>{NewTask(w.Client(), std::move(ref)), {}};
  } else if constexpr (A == methods::Absent::kSuccess) {
    using R = typename plain_detail::WrapperOf<F>::type;
    using Out = base::Result<std::optional<R>>;
    auto [res, err] = methods::CallResponse<S, A>(ctx, client, req);
    if (err || res == nullptr) return Out{std::nullopt, err};
    auto [made, made_err] = plain_detail::MakeWrapper<R>(w.Client(), std::move(res->Returnval));
    if (made_err) return Out{std::nullopt, made_err};
    return Out{std::move(made), {}};
  } else {
    using R = typename plain_detail::WrapperOf<F>::type;
    auto [ref, err] = methods::CallValue<S>(ctx, client, req);
    if (err) return base::Result<R>{{}, err};
    return plain_detail::MakeWrapper<R>(w.Client(), std::move(ref));
  }
}

}  // namespace peldor::torvane::object
