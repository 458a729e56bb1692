// The two type managers: virtual machines and distributed switches differ only in how their
// resources are read from the inventory and how their tracker events are converted.
//
//                  "VM"                                  "DVS"
//   tracker        StartVmTracker                        StartDvsTracker
//   read           GetVmsInfo                            GetDvssInfo
//   success when   an instance uuid and a host id value  a uuid
//   bridge id      {"VM", instance uuid, "guid"}         {"DVS", uuid, "uuid"}
//   providers      the one host                          every member host (possibly none)
//   events         2 removed, 3 moved                    0 host joined, 2 host left
#pragma once

#include <memory>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "pcommon/rsrc_id.h"
#include "pcommon/tracker_event.h"
#include "prm/prm.h"
#include "prm/resource_view.h"
#include "prm/rtm_helper.h"
#include "prm/rtm_telemetry.h"
#include "slthelper/slthelper.h"

namespace peldor::prm {

base::Result<ResourceEventList> convertTEventToREventVm(const pcommon::TrackerEvent& event);
base::Result<ResourceEventList> convertTEventToREventDvs(const pcommon::TrackerEvent& event);

resourceMap fetchVmInfoFromInv(const base::Context& ctx, slthelper::SLTInventoryHelper& inventory,
                               const std::vector<pcommon::RsrcId>& ids,
                               const rsrcTypeMgrTelemetry& tele);
resourceMap fetchDvsInfoFromInv(const base::Context& ctx, slthelper::SLTInventoryHelper& inventory,
                                const std::vector<pcommon::RsrcId>& ids,
                                const rsrcTypeMgrTelemetry& tele);

// Start the manager of virtual machines, or of switches, from `shared` (what every type manager
// has in common: wait group, inventory, channel, action, clock, executor) and `config`.
std::unique_ptr<rtmHelper> startResourceManagerVm(const base::Context& ctx, rtmHelperConfig shared,
                                                  const Config& config);
std::unique_ptr<rtmHelper> startResourceManagerDvs(const base::Context& ctx, rtmHelperConfig shared,
                                                   const Config& config);

}  // namespace peldor::prm
