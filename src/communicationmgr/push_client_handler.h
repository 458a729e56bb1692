// The handler factory of the communication manager, and when a changed endpoint needs a new
// handler.
#pragma once

#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "communicationmgr/client_handler.h"
#include "communicationmgr/morrant_handler.h"
#include "dbs/records/endpoint_spec.h"

namespace peldor::communicationmgr {

// Starts the handler of `spec` for `owner`: the Morrant handler for the push data format
// "MORRANT", with `sltName` as its source; any other format fails with "System error occurred"
// and the cause "Unsupported Dataformat in EndpointSpec".
base::Result<std::shared_ptr<clientHandler>> startPushClientHandler(
    const base::Context& ctx, std::string sltName, std::string owner, dbs::EndpointSpec spec,
    const MorrantSettings& settings);

// Whether `next` differs from `current` in what the sender is built from: the uri, the port (an
// absent one counts as 0), the push data format or the auth data. Name, status and status
// reason are taken by the running handler.
bool pushHandlerNeedsInitialization(const dbs::EndpointSpec& current,
                                    const dbs::EndpointSpec& next);

}  // namespace peldor::communicationmgr
