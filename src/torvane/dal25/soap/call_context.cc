/*
 * Keeps a call's SOAP header in its context under a key private to this source, reached through
 * the two functions below.
 */
#include "torvane/dal25/soap/call_context.h"

namespace peldor::torvane::dal25::soap {
namespace {

constexpr base::ContextKey<Header> kHeader{"dal25 SOAP header"};

}  // namespace

base::Context WithHeader(const base::Context& ctx, Header header) {
  return base::WithValue(ctx, kHeader, std::move(header));
}

const Header* HeaderOf(const base::Context& ctx) { return ctx.Value(kHeader); }

}  // namespace peldor::torvane::dal25::soap
