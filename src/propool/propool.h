// The provider pool: keeps, admits and retires the proxies of the providers. Until it lands
// this is an inert stand-in that checks its configuration as the pool does and keeps nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "pcommon/rsrc_id.h"
#include "statsprovider/erased_ptr.h"
#include "statsprovider/interface.h"

namespace peldor::propool {

// A provider's attributes as the provider manager knows them (the inventory's host record), or
// none.
using ObjSupplier = std::function<statsprovider::Attributes(const pcommon::RsrcId&)>;

class ProviderProxyPool {
 public:
  virtual ~ProviderProxyPool() = default;
  // The pool asks `supplier` for a provider's attributes when it needs them.
  virtual void RegisterObjSupplier(ObjSupplier supplier) = 0;
};

struct Configuration {
  std::vector<std::shared_ptr<statsprovider::ProxyFactory>> Factories;
  // "two-lanes" or "free-for-all".
  std::string Policy;
};

// Errors: "Provided factory list must contain at least one factory", "Factory list must contain
// concrete factories".
base::Result<std::shared_ptr<ProviderProxyPool>> Start(const base::Context& ctx,
                                                       const Configuration& config);

}  // namespace peldor::propool
