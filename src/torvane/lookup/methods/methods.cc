/*
 * Expands the method table into stub definitions, each passing its request to the generic Call
 * with the matching body record.
 */
#include "torvane/lookup/methods/methods.h"

#include "torvane/dal25/methods/body.h"

namespace peldor::torvane::lookup::methods {

// M is pasted into the names, so a row List needs types::List, types::ListResponse and ListBody.
#define PELDOR_LOOKUP_STUB(M)                                                         \
  base::Result<std::shared_ptr<types::M##Response>> M(                                \
      const base::Context& ctx, dal25::soap::RoundTripper& rt, const types::M& req) { \
    return dal25::methods::Call<M##Body>(ctx, rt, req);                               \
  }
PELDOR_LOOKUP_METHODS(PELDOR_LOOKUP_STUB)
#undef PELDOR_LOOKUP_STUB

}  // namespace peldor::torvane::lookup::methods
