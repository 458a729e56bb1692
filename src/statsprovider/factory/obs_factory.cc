/*
 * Makes websocket stats providers from observability endpoint records. ByObj checks the record,
 * builds a ws URL and returns a provider set up with that URL, the shared dial options and two
 * callbacks. No token is fetched at that point: the first-payload callback asks the token source
 * each time it runs and writes the token as one JSON line on the raw connection.
 */
#include "statsprovider/factory/obs_factory.h"

#include <string>
#include <utility>

#include "base/errors/panic.h"
#include "base/json/encode.h"
#include "base/reflect/type_of.h"
#include "pcommon/rsrc_type.h"
#include "plogger/field.h"
#include "pnet/endpoint_url.h"
#include "slthelper/records.h"
#include "statsprovider/errors.h"
#include "statsprovider/factory/logger.h"
#include "statsprovider/implementation/wssprovider/wssprovider.h"
#include "statsprovider/not_supported.h"
#include "statsprovider/statsproviderutil/errors.h"
#include "util/recoverable/recoverable.h"

namespace peldor::statsprovider::factory {

// The authentication line's content.
struct tokenAuthPayload {
  std::string Token;
};
// The tag sets the JSON key, so a token abc is encoded as {"token":"abc"}.
PELDOR_RECORD(tokenAuthPayload, "factory", PELDOR_FIELD(Token, R"(json:"token")"))

namespace {

namespace wssp = implementation::wssprovider;

// Instances must be owned by a shared_ptr, as NewObsFactory makes them, because
// createStatsProvider calls shared_from_this, which throws std::bad_weak_ptr on an object without
// such an owner.
class obsFactory final : public ProxyFactory, public std::enable_shared_from_this<obsFactory> {
 public:
  obsFactory(std::shared_ptr<AuthProvider> authProvider,
             std::shared_ptr<const base::http::WsDialOptions> dialer)
      : authProvider_(std::move(authProvider)), dialer_(std::move(dialer)) {}

  base::Result<std::shared_ptr<Interface>> ByObj(const base::Context&,
                                                 const Attributes& obj) override {
    auto obs = obj.Get<slthelper::Obs>();
    if (!obs) {
      Loggers().Logger().Error("Error: Bad parameters: Passed obj should be of type slthelper.Obs");
      return {nullptr, base::Error::New("invalid object")};
    }
    return createStatsProvider(*obs);
  }

  base::Result<std::shared_ptr<Interface>> ByRsrcId(const base::Context&,
                                                    const pcommon::RsrcId&) override {
    return {nullptr, base::Error::New(kNotImplementedError)};
  }

  pcommon::RsrcType RsrcType() const override { return pcommon::RsrcTypeObs; }

 private:
  base::Result<std::shared_ptr<Interface>> createStatsProvider(const slthelper::Obs& obs) {
    auto [url, urlErr] =
        pnet::ConstructHostEndpointUrl("ws", obs.DNSName, obs.Port, "observability");
    if (urlErr) {
      Loggers().Logger().Error(urlErr.Text());
      return {nullptr, statsproviderutil::ConstructSystemicError(InvalidURL, urlErr.Text(), "")};
    }
    if (url.empty()) return {nullptr, base::Error::New("invalid value provided for wssURL")};
    // A null dialer is accepted at construction and reported here, on each attempt to make a
    // provider.
    if (!dialer_) return {nullptr, base::Error::New("invalid argument: Received nil dialer")};
    // The providers keep the factory, whose token source they use, alive.
    std::shared_ptr<const obsFactory> self = shared_from_this();
    return {wssp::NewWssProvider({
                .wssURL = std::move(url),
                .dialer = dialer_,
                .writeFirstPayload =
                    [self](const base::Context& ctx, base::http::RawConn& conn) {
                      return self->writeFirstPayload(ctx, conn);
                    },
                .getCustomHeaders = [](const base::Context&) { return getCustomHeaders(); },
            }),
            {}};
  }

  // Writes the token line on the stream beneath the upgrade.
  base::Error writeFirstPayload(const base::Context& ctx, base::http::RawConn& conn) const {
    // Asking on each call, instead of storing a token in the factory, leaves it to the token
    // source whether a token is reused or renewed.
    auto [security, err] = authProvider_->GetSecurityContext(ctx);
    if (err) {
      Loggers().Logger().Error("Error occured while getting the security context",
                               plogger::Err(err));
      // Returns before anything is written, so a failed token fetch leaves no partial line on the
      // connection.
      return statsproviderutil::ConstructSystemicError(DwixUnauthenticated, err.Text(), "");
    }
    auto [line, encodeErr] = base::json::Marshal(tokenAuthPayload{std::move(security.AccessToken)});
    if (encodeErr) {
      Loggers().Logger().Fatal("Error marshalling observability Auth Payload",
                               plogger::Err(encodeErr));
    }
    // The line end is added after encoding; inside the token string it would be escaped and would
    // not end the line.
    line += "\r\n";
    return conn.Write(ctx, line);
  }

  static base::http::Header getCustomHeaders() {
    base::http::Header header;
    // Sent whatever the dialer's own compression setting is. DefaultObsDialer turns compression
    // off as well, so with it the header and the dial options agree.
    header.Set("X-Compress-Msg", "false");
    return header;
  }

  const std::shared_ptr<AuthProvider> authProvider_;
  const std::shared_ptr<const base::http::WsDialOptions> dialer_;
};

}  // namespace

// The options are returned as const because one object serves all providers of a factory, and none
// of them may change it for the others.
std::shared_ptr<const base::http::WsDialOptions> DefaultObsDialer() {
  auto dialer = std::make_shared<base::http::WsDialOptions>();
  dialer->proxy_from_environment = true;
  dialer->handshake_timeout = std::chrono::seconds(45);
  dialer->compression = false;
  return dialer;
}

std::shared_ptr<ProxyFactory> NewObsFactory(
    std::shared_ptr<AuthProvider> authProvider,
    std::shared_ptr<const base::http::WsDialOptions> dialer) {
  // Checked up front because writeFirstPayload uses the pointer without a test, so a null one
  // would otherwise show only once a provider connects.
  if (!authProvider) throw base::Panic(util::recoverable::NilArgumentsError());
  return std::make_shared<obsFactory>(std::move(authProvider), std::move(dialer));
}

}  // namespace peldor::statsprovider::factory
