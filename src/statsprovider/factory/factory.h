// The proxy factories of the provider pool, one per provider kind: the QBX host factory
// ("HOST", qbx_factory.h), the NAXT factory ("NAXT", naxt_factory.h), the observability factory
// ("OBS", obs_factory.h), the DURV factory ("DURV", durv_factory.h) and the peer-instance
// factory ("PELDOR", peldor_factory.h).
#pragma once

#include "statsprovider/factory/durv_factory.h"
#include "statsprovider/factory/naxt_factory.h"
#include "statsprovider/factory/obs_factory.h"
#include "statsprovider/factory/peldor_factory.h"
#include "statsprovider/factory/qbx_factory.h"
