// What the handler asks of each type handler. Type handlers guard their own state and may be
// called from several threads at once.
#pragma once

#include <vector>

#include "base/sync/context.h"
#include "dbs/records/acqspec.h"
#include "pcommon/rsrc_id.h"
#include "qphandler/qphandler.h"

namespace peldor::qphandler {

class qpTypeHandler {
 public:
  virtual ~qpTypeHandler() = default;

  // Adds this handler's advice of one cycle to `advice`, which holds both keys.
  virtual void getAdvice(const base::Context& ctx, AdviceToRsrcsMap& advice) = 0;
  // Whether the resource belongs to one of the handler's registered providers.
  virtual bool isFcrFound(const pcommon::RsrcId& rsrc) = 0;
  // Whether the handler serves specs with these first-class resources.
  virtual bool isSupported(const dbs::ResourceSpec& fcrSpec) = 0;
  virtual void registerQP(const std::vector<pcommon::RsrcId>& hosts) = 0;
  // Puts the resources the hosts held into the Unregister set of `advice`.
  virtual void unregisterQP(const std::vector<pcommon::RsrcId>& hosts,
                            AdviceToRsrcsMap& advice) = 0;
};

}  // namespace peldor::qphandler
