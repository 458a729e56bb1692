// The proxy handed to the pool's callers: every operation borrows a provider object, runs on it
// and gives it back. It holds no provider object between calls, only what a borrow needs, none
// of which changes: one proxy serves any number of threads at once.
#pragma once

#include <memory>

#include "pcommon/rsrc_id.h"
#include "propool/pool_core.h"
#include "propool/usage/usage.h"
#include "statsprovider/erased_ptr.h"
#include "statsprovider/interface.h"

namespace peldor::propool {

std::shared_ptr<statsprovider::Interface> newSpInterfaceProxy(std::shared_ptr<poolCore> ppp,
                                                              pcommon::RsrcId rid,
                                                              usage::ProviderProxyUsage cause,
                                                              statsprovider::Attributes obj);

}  // namespace peldor::propool
