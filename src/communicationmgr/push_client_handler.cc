/*
 * Both functions work only from their arguments and keep no state: one checks the data format
 * before it delegates the start, the other compares two configurations field by field.
 */
#include "communicationmgr/push_client_handler.h"

#include <utility>

#include "communicationmgr/comm_mgr_error.h"

namespace peldor::communicationmgr {

base::Result<std::shared_ptr<clientHandler>> startPushClientHandler(
    const base::Context& ctx, std::string sltName, std::string owner, dbs::EndpointSpec spec,
    const MorrantSettings& settings) {
  // Tested before any argument is moved or handler started, so a refusal leaves only a null
  // pointer and the error.
  if (spec.Config.DataFormat != dbs::PushDataFormatMorrant) {
    return {nullptr,
            newCommMgrError(SystemErr, base::Error::New("Unsupported Dataformat in EndpointSpec"))};
  }
  return startMorrantHandler(ctx, std::move(sltName), std::move(owner), std::move(spec), settings);
}

bool pushHandlerNeedsInitialization(const dbs::EndpointSpec& current,
                                    const dbs::EndpointSpec& next) {
  const dbs::EndpointConfig& a = current.Config;
  const dbs::EndpointConfig& b = next.Config;
  // Going from no port to port 0 is no change, while no port to 443 is.
  return a.Uri != b.Uri || a.Port.value_or(0) != b.Port.value_or(0) ||
         a.DataFormat != b.DataFormat || a.AuthData != b.AuthData;
}

}  // namespace peldor::communicationmgr
