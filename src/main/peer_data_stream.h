// The data-stream client of the peer provider (statsprovider/implementation/peldorprovider), over
// the generated client of "com.tuvora.peldor.data_stream": start-up hands NewPeerDataStreamClient
// to the peer factory as its maker. Its streams' handlers hold the generated client's queues:
// DataChan a PeerResultQueue, ErrChan a PeerErrorQueue (see peldorprovider.h for their life).
#pragma once

#include <memory>

#include "base/errors/error.h"
#include "base/sync/chan.h"
#include "dwixruntime/protocol/client/client_connector.h"
#include "peldor_dwix_client_bindings/data_stream_types.h"
#include "statsprovider/implementation/peldorprovider/peldorprovider.h"

namespace peldor {

using PeerResultQueue = base::Chan<peldor_dwix_client_bindings::DataStreamResult>;
using PeerErrorQueue = base::Chan<base::Error>;

// Sends nothing until Create is called.
std::shared_ptr<statsprovider::implementation::peldorprovider::DataStreamClient>
NewPeerDataStreamClient(std::shared_ptr<dwixruntime::protocol::client::Connector> connector);

}  // namespace peldor
