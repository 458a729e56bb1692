// The stubs of the lookup service's SOAP API: one function per method of the table below, each
// turning a request record into exactly one exchange through a round-tripper (the generic stub
// of the dal25 methods) and handing back the response record, or an absent response and the
// round-tripper's error (a SOAP fault comes back as the fault error). Request elements are
// written in "urn:lookup"; the stubs add no header, action or retry of their own and keep no
// state, so any number of calls may run at once on one round-tripper.
#pragma once

#include <memory>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "base/sync/context.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/envelope.h"
#include "torvane/lookup/types/types.h"

// The methods, as rows X(Method): the request record types::Method, the response record
// types::MethodResponse, the body record MethodBody and the stub Method.
#define PELDOR_LOOKUP_METHODS(X) \
  X(RetrieveServiceContent)      \
  X(List)                        \
  X(GetSiteId)

namespace peldor::torvane::lookup::methods {

// The body record of method M: the request (Req), the answer (Res) and the SOAP fault (Fault_).
#define PELDOR_LOOKUP_BODY(M)                                                                 \
  struct M##Body : ::peldor::torvane::dal25::soap::BodyRecord<M##Body> {                      \
    std::shared_ptr<types::M> Req;                                                            \
    std::shared_ptr<types::M##Response> Res;                                                  \
    std::shared_ptr<::peldor::torvane::dal25::soap::Fault> Fault_;                            \
  };                                                                                          \
  PELDOR_RECORD(M##Body, "methods", PELDOR_FIELD(Req, "xml:\"urn:lookup " #M ",omitempty\""), \
                PELDOR_FIELD(Res, "xml:\"urn:lookup " #M "Response,omitempty\""),             \
                PELDOR_FIELD(Fault_, ::peldor::torvane::dal25::soap::kFaultTag))
PELDOR_LOOKUP_METHODS(PELDOR_LOOKUP_BODY)
#undef PELDOR_LOOKUP_BODY

#define PELDOR_LOOKUP_DECLARE_STUB(M)                  \
  base::Result<std::shared_ptr<types::M##Response>> M( \
      const base::Context& ctx, dal25::soap::RoundTripper& rt, const types::M& req);
PELDOR_LOOKUP_METHODS(PELDOR_LOOKUP_DECLARE_STUB)
#undef PELDOR_LOOKUP_DECLARE_STUB

}  // namespace peldor::torvane::lookup::methods
