// The stubs of the single-sign-on administration service: one function per method of table.h,
// each turning its request record into exactly one SOAP exchange through a round-tripper (the
// request element in "urn:sso") and handing back the response record, or an absent response
// and the round-tripper's error. Like the dal25 stubs they add nothing to the exchange.
//
//   auto [res, err] = methods::GetSystemDomainName(ctx, client, types::GetSystemDomainName{...});
//
// The request is only read, and only during the call; stubs keep no state.
#pragma once

#include <memory>
#include <span>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/ssoadmin/methods/table.h"

namespace peldor::torvane::dal25::soap {
class RoundTripper;
}  // namespace peldor::torvane::dal25::soap

namespace peldor::torvane::ssoadmin {

namespace types {
#define PELDOR_SSOADMIN_DECLARE_RECORDS(M, element) \
  struct M;                                         \
  struct M##Response;
PELDOR_SSOADMIN_METHODS(PELDOR_SSOADMIN_DECLARE_RECORDS)
#undef PELDOR_SSOADMIN_DECLARE_RECORDS
}  // namespace types

namespace methods {

inline constexpr std::string_view kNamespace = "urn:sso";

#define PELDOR_SSOADMIN_DECLARE_STUB(M, element)       \
  base::Result<std::shared_ptr<types::M##Response>> M( \
      const base::Context& ctx, dal25::soap::RoundTripper& rt, const types::M& req);
PELDOR_SSOADMIN_METHODS(PELDOR_SSOADMIN_DECLARE_STUB)
#undef PELDOR_SSOADMIN_DECLARE_STUB

// Every row, in the order of table.h.
std::span<const dal25::methods::Method> Methods();

}  // namespace methods
}  // namespace peldor::torvane::ssoadmin
