// The stubs of the management server's dal25 API: one function per method of table.h. A stub
// turns a request record into exactly one SOAP exchange through a round-tripper and hands back
// the response record, or an absent response and the round-tripper's error (a transport failure,
// a status error, a reply that does not decode, the fault error of a SOAP fault). It adds
// nothing to the exchange: no header, action, namespace choice, retry or log line, and no
// time-out but the default of a call whose context has no deadline (body.h).
// A reply that holds neither the response nor a fault gives an absent response and no error.
//
//   auto [res, err] = methods::FindByIp(ctx, client, types::FindByIp{...});
//
// The request is only read, and only during the call. Stubs keep no state: any number of calls
// may run at once on one round-tripper, which must itself be safe for that.
//
// The request and response records are in types/method_records.h (the methods the client core
// calls) and types/wrapper_method_records.h (the others); include the one whose records you fill.
// plain.h has the forms that keep only a call's error or its returned value.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/methods/table.h"

namespace peldor::torvane::dal25 {

namespace soap {
class RoundTripper;
class HasFault;
}  // namespace soap

namespace types {
#define PELDOR_DAL25_DECLARE_RECORDS(M, element) \
  struct M;                                      \
  struct M##Response;
PELDOR_DAL25_METHODS(PELDOR_DAL25_DECLARE_RECORDS)
#undef PELDOR_DAL25_DECLARE_RECORDS
}  // namespace types

namespace methods {

#define PELDOR_DAL25_DECLARE_STUB(M, element)          \
  base::Result<std::shared_ptr<types::M##Response>> M( \
      const base::Context& ctx, soap::RoundTripper& rt, const types::M& req);
PELDOR_DAL25_METHODS(PELDOR_DAL25_DECLARE_STUB)
#undef PELDOR_DAL25_DECLARE_STUB

// One row of the table as the program sees it.
struct Method {
  std::string_view Name;     // "SetCustomValue"
  std::string_view Element;  // the request's element: "setCustomValue"
  bool Stub = true;          // false for Refresh, which has a body record only
  // A new body record of the method whose request is a new, empty request record.
  std::unique_ptr<soap::HasFault> (*NewRequestBody)() = nullptr;
};

// Every row: the stubs' in the order of table.h, then Refresh.
std::span<const Method> Methods();

}  // namespace methods
}  // namespace peldor::torvane::dal25
