/*
 * Puts a pool of provider objects behind the ordinary provider interface. Each operation passes a
 * lambda to proxied, which borrows an object from the pool core, runs the lambda on it and gives
 * the object back together with the call's error, so the pool learns how the call went. If the
 * borrow fails, the lambda does not run and the borrow's error becomes the answer. Between borrow
 * and return a loan owns the object and covers the exit by exception. Nothing ties two calls on
 * one proxy to the same object.
 */
#include "propool/proxy.h"

#include <type_traits>
#include <utility>

namespace peldor::propool {
namespace {

using statsprovider::Interface;

// The two overloads let proxied read the error in the same way from both return shapes, a bare
// error and a Result. Both return a reference into the argument, so the argument must outlive its
// use.
const base::Error& errorOf(const base::Error& err) { return err; }
template <class T>
const base::Error& errorOf(const base::Result<T>& r) {
  return r.err;
}

// What a call answers when no object could be borrowed: the error, with an empty result.
template <class R>
R failedWith(base::Error err) {
  if constexpr (std::is_same_v<R, base::Error>) {
    return err;
  } else {
    // For IsAvailable this gives false beside the error, so a caller has to look at the error
    // before the value.
    return R{{}, std::move(err)};
  }
}

class spInterfaceProxy final : public Interface {
 public:
  spInterfaceProxy(std::shared_ptr<poolCore> ppp, pcommon::RsrcId rid,
                   usage::ProviderProxyUsage cause, statsprovider::Attributes obj)
      : ppp_(std::move(ppp)), rid_(std::move(rid)), cause_(cause), optionalObj_(std::move(obj)) {}

  base::Result<statsprovider::CreateResult> CreateQuery(
      const base::Context& ctx, const statsprovider::CreateSpec& spec) override {
    return proxied(ctx, [&](Interface& p) { return p.CreateQuery(ctx, spec); });
  }
  base::Error DeleteQuery(const base::Context& ctx, const statsprovider::QueryID& query) override {
    return proxied(ctx, [&](Interface& p) { return p.DeleteQuery(ctx, query); });
  }
  base::Result<statsprovider::ExecuteResult> ExecuteQuery(
      const base::Context& ctx, const statsprovider::QueryID& query) override {
    return proxied(ctx, [&](Interface& p) { return p.ExecuteQuery(ctx, query); });
  }
  base::Result<statsprovider::QueryInfo> GetQuery(const base::Context& ctx,
                                                  const statsprovider::QueryID& query) override {
    return proxied(ctx, [&](Interface& p) { return p.GetQuery(ctx, query); });
  }
  // The stream outlives the call, so the borrow does not end with the caller's context.
  base::Result<statsprovider::StreamHandler> GetStream(
      const base::Context& ctx, const statsprovider::QueryID* query,
      const statsprovider::StreamSpec& spec) override {
    return proxied(base::Context::Background(),
                   [&](Interface& p) { return p.GetStream(ctx, query, spec); });
  }
  base::Result<bool> IsAvailable(const base::Context& ctx) override {
    return proxied(ctx, [&](Interface& p) { return p.IsAvailable(ctx); });
  }
  base::Result<bool> IsNetworkLayerPooled() override {
    // The operation takes no context, so the borrow runs under the background one and the caller
    // has no means to cancel it.
    return proxied(base::Context::Background(),
                   [](Interface& p) { return p.IsNetworkLayerPooled(); });
  }
  base::Result<statsprovider::ListResult> ListCounters(const base::Context& ctx,
                                                       std::int64_t since) override {
    return proxied(ctx, [&](Interface& p) { return p.ListCounters(ctx, since); });
  }
  base::Result<std::vector<statsprovider::QueryID>> ListQueries(const base::Context& ctx) override {
    return proxied(ctx, [&](Interface& p) { return p.ListQueries(ctx); });
  }
  base::Error UpdateQuery(const base::Context& ctx, const statsprovider::QueryID& query,
                          const statsprovider::UpdateSpec& spec) override {
    return proxied(ctx, [&](Interface& p) { return p.UpdateQuery(ctx, query, spec); });
  }

 private:
  // An object lent to one call. One that the call leaves by an exception (a panic inside the
  // provider) is discarded, so that the pool's counts stay right and the object is not lent
  // again.
  class loan {
   public:
    loan(poolCore& ppp, const spInterfaceProxy& proxy, elementPtr e)
        : ppp_(ppp), proxy_(proxy), e_(std::move(e)) {}
    ~loan() {
      // Whatever e_ still holds here goes to discard, so an object passed to release must have
      // left e_ by now, or the pool would get it twice.
      if (e_) ppp_.discard(proxy_.rid_, proxy_.cause_, std::move(e_));
    }
    // A second loan on the same object would give it back twice.
    loan(const loan&) = delete;
    loan& operator=(const loan&) = delete;

    Interface& provider() const { return *e_->obj; }
    void release(const base::Error& err) {
      ppp_.release(proxy_.rid_, proxy_.cause_, std::move(e_), err);
    }

   private:
    // Plain references are enough: a loan is a local of proxied, and the proxy it runs on shares
    // ownership of the core.
    poolCore& ppp_;
    const spInterfaceProxy& proxy_;
    elementPtr e_;
  };

  // borrowCtx governs the borrow alone. The operation uses the context its lambda captured, which
  // is how GetStream borrows under one context and runs under another.
  template <class Op>
  std::invoke_result_t<Op&, Interface&> proxied(const base::Context& borrowCtx, Op&& op) {
    using R = std::invoke_result_t<Op&, Interface&>;
    auto [e, err] = ppp_->borrow(borrowCtx, rid_, cause_, optionalObj_);
    // Leaves before a loan exists, so a failed borrow leads to neither release nor discard.
    if (err) return failedWith<R>(std::move(err));
    loan lent(*ppp_, *this, std::move(e));
    R result = op(lent.provider());
    // Reached on failure as well as success: an operation that returns an error still goes through
    // release, with that error, and only an exception leads to discard. It stands before the
    // return because errorOf refers into result.
    lent.release(errorOf(result));
    return result;
  }

  const std::shared_ptr<poolCore> ppp_;
  const pcommon::RsrcId rid_;
  const usage::ProviderProxyUsage cause_;
  const statsprovider::Attributes optionalObj_;
};

}  // namespace

std::shared_ptr<Interface> newSpInterfaceProxy(std::shared_ptr<poolCore> ppp, pcommon::RsrcId rid,
                                               usage::ProviderProxyUsage cause,
                                               statsprovider::Attributes obj) {
  return std::make_shared<spInterfaceProxy>(std::move(ppp), std::move(rid), cause, std::move(obj));
}

}  // namespace peldor::propool
