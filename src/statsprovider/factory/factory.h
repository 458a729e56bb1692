// The proxy factories of the provider pool, one per provider kind: the QBX host factory
// ("HOST", qbx_factory.h), the observability factory ("OBS", obs_factory.h), the DURV factory
// ("DURV", durv_factory.h), the peer-instance factory ("PELDOR") and the NAXT factory. Until each
// provider client lands its factory is an inert stand-in: it serves its type and makes no
// provider object, answering ByObj and ByRsrcId with "Error: Not implemented".
#pragma once

#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "slthelper/slthelper.h"
#include "statsprovider/factory/durv_factory.h"
#include "statsprovider/factory/obs_factory.h"
#include "statsprovider/factory/qbx_factory.h"
#include "statsprovider/interface.h"

namespace peldor::statsprovider::factory {

base::Result<std::shared_ptr<ProxyFactory>> NewPeldorFactory(
    const base::Context& ctx, std::shared_ptr<slthelper::SLTSAHelper> helper);
base::Result<std::shared_ptr<ProxyFactory>> NewNaxtFactory();

}  // namespace peldor::statsprovider::factory
