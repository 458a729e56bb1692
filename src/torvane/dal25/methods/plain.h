// The plain forms of a call through one stub of methods.h, shared by every wrapper operation
// that sends one request and keeps only the error (CallNone) or the response's returned value
// (CallValue). The managed-object wrappers add their task and wrapper forms on top of these
// (torvane/object/plain.h); packages below the wrappers, such as the leases of trelv, use these
// directly:
//
//   base::Error err = methods::CallNone<methods::HttpTrelvLeaseComplete>(ctx, *client, {ref});
//   auto [uuid, err] = methods::CallValue<methods::QueryVirtualDiskUuid>(ctx, *client, req);
//
// A stub fails with the round-tripper's error (transport, status, decoding, a SOAP fault), which
// the forms return unchanged: nothing is wrapped, retried or logged. A reply holding neither the
// response nor a fault is a success of the stub with an absent response: the none form keeps it
// a success; the others fail with an error naming the method, unless the call declares
// Absent::kSuccess, which makes it a success with an empty result.
#pragma once

#include <memory>
#include <string_view>

#include "base/errors/error.h"
#include "base/reflect/type.h"
#include "base/reflect/type_of.h"
#include "base/sync/context.h"
#include "torvane/dal25/methods/methods.h"

namespace peldor::torvane::dal25::methods {

// What a call makes of a reply that holds neither its response nor a fault.
enum class Absent {
  kError,    // fails with NoResponseError
  kSuccess,  // succeeds with an empty result
};

// The request and response records of a stub, from its type.
template <class F>
struct StubSignature;
template <class Req, class Res>
struct StubSignature<base::Result<std::shared_ptr<Res>> (*)(const base::Context&,
                                                            soap::RoundTripper&, const Req&)> {
  using Request = Req;
  using Response = Res;
};
template <auto S>
using RequestOf = typename StubSignature<decltype(S)>::Request;
template <auto S>
using ResponseOf = typename StubSignature<decltype(S)>::Response;
// The type of stub S's returned value.
template <auto S>
using ReturnOf = decltype(ResponseOf<S>::Returnval);

// "<method>: the reply holds neither a response nor a fault".
base::Error NoResponseError(std::string_view method);

// The response of one call of stub S; an absent one fails with NoResponseError unless A is
// Absent::kSuccess.
template <auto S, Absent A = Absent::kError>
base::Result<std::shared_ptr<ResponseOf<S>>> CallResponse(const base::Context& ctx,
                                                          soap::RoundTripper& rt,
                                                          const RequestOf<S>& req) {
  auto [res, err] = S(ctx, rt, req);
  if (err) return {nullptr, err};
  if (res == nullptr && A == Absent::kError) {
    return {nullptr, NoResponseError(base::reflect::TypeOf<RequestOf<S>>()->name)};
  }
  return {std::move(res), {}};
}

// One call of stub S, keeping only its error.
template <auto S>
base::Error CallNone(const base::Context& ctx, soap::RoundTripper& rt, const RequestOf<S>& req) {
  return S(ctx, rt, req).err;
}

// One call of stub S and the response's returned value (empty on failure, and for an absent
// response with Absent::kSuccess).
template <auto S, Absent A = Absent::kError>
base::Result<ReturnOf<S>> CallValue(const base::Context& ctx, soap::RoundTripper& rt,
                                    const RequestOf<S>& req) {
  auto [res, err] = CallResponse<S, A>(ctx, rt, req);
  if (err || res == nullptr) return {{}, err};
  return {std::move(res->Returnval), {}};
}

}  // namespace peldor::torvane::dal25::methods
