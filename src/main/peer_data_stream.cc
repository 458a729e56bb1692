/*
 * Adapts the generated data-stream client to the interface the peer provider expects. Create packs
 * its arguments into the generated spec, starts the stream, and wraps the result as a
 * StreamHandler.
 */
#include "main/peer_data_stream.h"

#include <string>
#include <utility>

#include "peldor_dwix_client_bindings/data_stream_client.h"
#include "statsprovider/statsproviderutil/dwix_stream.h"

namespace peldor {
namespace {

class peerDataStreamClient final
    : public statsprovider::implementation::peldorprovider::DataStreamClient {
 public:
  explicit peerDataStreamClient(std::shared_ptr<dwixruntime::protocol::client::Connector> connector)
      : client_(peldor_dwix_client_bindings::NewDataStreamClient(std::move(connector))) {}

  // An unset buffer is passed on as unset, so no default is chosen here.
  statsprovider::StreamHandler Create(std::string clientId,
                                      std::optional<std::int64_t> buffer) override {
    peldor_dwix_client_bindings::DataStreamCreateSpec spec;
    spec.ClientId = std::move(clientId);
    spec.Buffer = buffer;
    return statsprovider::statsproviderutil::StreamHandlerOf(client_->Create(std::move(spec)));
  }

 private:
  // Built once from the connector and reused by each Create, so the streams of one object share
  // that connector.
  const std::shared_ptr<peldor_dwix_client_bindings::DataStreamClient> client_;
};

}  // namespace

std::shared_ptr<statsprovider::implementation::peldorprovider::DataStreamClient>
NewPeerDataStreamClient(std::shared_ptr<dwixruntime::protocol::client::Connector> connector) {
  return std::make_shared<peerDataStreamClient>(std::move(connector));
}

}  // namespace peldor
