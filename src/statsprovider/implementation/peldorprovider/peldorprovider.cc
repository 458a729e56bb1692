/*
 * Gives each stream request a fresh token before the stream is opened. GetStream fetches the
 * token, installs it in the connector and then asks the stream client for a stream. The two halves
 * meet in the connector: the stream client is made over the same one that receives the token, so
 * nothing is passed between them directly.
 */
#include "statsprovider/implementation/peldorprovider/peldorprovider.h"

#include <utility>

#include "plogger/field.h"
#include "statsprovider/errors.h"
#include "statsprovider/implementation/peldorprovider/logger.h"
#include "statsprovider/not_supported.h"
#include "statsprovider/statsproviderutil/errors.h"
#include "statsprovider/statsproviderutil/saml_security_context.h"

namespace peldor::statsprovider::implementation::peldorprovider {
namespace {

using dwixruntime::protocol::client::JsonRpcConnector;

class peldorProvider final : public NotSupportedProvider {
 public:
  peldorProvider(std::shared_ptr<JsonRpcConnector> connector,
                 std::shared_ptr<AuthProvider> authProvider,
                 std::shared_ptr<DataStreamClient> streamClient, bool isNetworkLayerPooled)
      : connector_(std::move(connector)),
        authProvider_(std::move(authProvider)),
        streamClient_(std::move(streamClient)),
        isNetworkLayerPooled_(isNetworkLayerPooled) {}

  base::Result<StreamHandler> GetStream(const base::Context& ctx, const QueryID*,
                                        const StreamSpec& spec) override {
    // This must come before Create, which takes its execution context from the connector at the
    // moment it is called. On a failed fetch the function returns here, and the connector keeps
    // whatever context it held before.
    if (base::Error err = updateSecurityContext(ctx)) return {{}, err};
    return {streamClient_->Create(spec.ClientId, spec.Buffer), {}};
  }

  base::Result<bool> IsNetworkLayerPooled() override { return {isNetworkLayerPooled_, {}}; }

 private:
  // Fetches a token and makes it, whole, the connector's security context.
  base::Error updateSecurityContext(const base::Context& ctx) {
    auto [sc, err] = authProvider_->GetSecurityContext(ctx);
    if (err) {
      Loggers().Logger().Error("Error getting security context", plogger::Err(err));
      // The cause travels as text only: the caller gets the systemic error, not the fetch's own
      // error object.
      return statsproviderutil::ConstructSystemicError(DwixUnauthenticated, err.Text(), "");
    }
    // A new context object is installed instead of changing the current one, so a concurrent call
    // never meets a scheme from one fetch beside a token from another.
    connector_->SetSecurityContext(statsproviderutil::NewSamlSecurityContext(std::move(sc)));
    return {};
  }

  // Shared with streamClient_, so replacing its security context affects the streams that client
  // opens afterwards.
  const std::shared_ptr<JsonRpcConnector> connector_;
  const std::shared_ptr<AuthProvider> authProvider_;
  const std::shared_ptr<DataStreamClient> streamClient_;
  const bool isNetworkLayerPooled_;
};

}  // namespace

base::Result<std::shared_ptr<Interface>> NewPeldorProvider(
    std::shared_ptr<JsonRpcConnector> connector, std::shared_ptr<AuthProvider> authProvider,
    const DataStreamClientMaker& makeStreamClient, bool isNetworkLayerPooled) {
  // The maker is tested as well because calling an empty std::function throws
  // std::bad_function_call.
  if (!connector || !authProvider || !makeStreamClient) {
    return {nullptr, base::Error::New("invalid arguments")};
  }
  // The connector is copied here and moved only in the next statement; moving it already here
  // would leave the provider with a null one.
  std::shared_ptr<DataStreamClient> streamClient = makeStreamClient(connector);
  return {std::make_shared<peldorProvider>(std::move(connector), std::move(authProvider),
                                           std::move(streamClient), isNetworkLayerPooled),
          {}};
}

}  // namespace peldor::statsprovider::implementation::peldorprovider
