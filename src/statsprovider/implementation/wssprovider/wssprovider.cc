/*
 * Opens a websocket to an agent and hands the raw connection to the caller. GetStream dials
 * through createConn, lets the configured callback write the first payload, and only then gives
 * the connection away; until that point every failure path has to close it here. createConn sorts
 * the dial's outcome into cancelled, unanswered, refused or connected, and the order of those
 * tests decides which error the caller sees.
 */
#include "statsprovider/implementation/wssprovider/wssprovider.h"

#include <string>
#include <utility>

#include "plogger/field.h"
#include "statsprovider/errors.h"
#include "statsprovider/implementation/wssprovider/logger.h"
#include "statsprovider/not_supported.h"
#include "statsprovider/statsproviderutil/errors.h"

namespace peldor::statsprovider::implementation::wssprovider {
namespace {

using statsproviderutil::ConstructSystemicError;

constexpr int kStatusUnauthorized = 401;

class wssProvider final : public NotSupportedProvider {
 public:
  explicit wssProvider(Config config) : c_(std::move(config)) {}

  // The query and the spec are not read: an agent has one stream.
  base::Result<StreamHandler> GetStream(const base::Context& ctx, const QueryID*,
                                        const StreamSpec&) override {
    auto [conn, err] = createConn(ctx);
    if (err) return {{}, err};
    // An empty std::function throws when called, so a missing callback has to be skipped.
    if (c_.writeFirstPayload) {
      if (base::Error writeErr = c_.writeFirstPayload(ctx, *conn)) {
        // The caller has not received the connection yet and could not close it.
        conn->Close();
        return {{}, writeErr};
      }
    }
    StreamHandler handler;
    handler.RawConn = std::move(conn);
    return {std::move(handler), {}};
  }

  base::Result<bool> IsNetworkLayerPooled() override { return {true, {}}; }

 private:
  base::Result<std::unique_ptr<base::http::RawConn>> createConn(const base::Context& ctx) const {
    // A copy, because the fields added below belong to this call while the dialer's options are
    // shared with other calls and providers.
    base::http::WsDialOptions options = *c_.dialer;
    if (c_.getCustomHeaders) {
      const base::http::Header custom = c_.getCustomHeaders(ctx);
      for (const auto& [name, value] : custom.Fields()) {
        options.header.Set(name, value);
      }
    }
    // Derived from the caller's context, so the dial stops at whichever comes first, the caller's
    // end or the 60 seconds.
    auto [dialCtx, cancel] = base::WithTimeout(ctx, reqTimeout);
    base::http::WsDialResult<base::http::RawConn> dialed =
        base::http::DialWebsocketRaw(dialCtx, c_.wssURL, options);
    cancel();

    // The caller's context is asked, not dialCtx, which has just been cancelled and would always
    // report an end. When only the 60 seconds ran out, ctx is still live and the case falls
    // through to the dial error below.
    if (base::Error ended = ctx.Err()) {
      if (dialed.conn) dialed.conn->Close();
      return {nullptr, ConstructSystemicError(TimeOutCancelledContext, ended.Text(), "")};
    }
    if (dialed.err) {
      const int status = dialed.response.status;
      // Status 0 means that no HTTP answer was received, so there is no status to log.
      if (status == 0) {
        return {nullptr, ConstructSystemicError(OtherError, dialed.err.Text(), "")};
      }
      Loggers().Logger().Error(
          "Received the error while creating the new websocket connection",
          plogger::Err(dialed.err), plogger::String("wssURL", c_.wssURL),
          plogger::String("Status", std::to_string(status) + " " + dialed.response.reason),
          plogger::Int("Status Code", status));
      // A 401 gets a code of its own; a 403 or 500, for example, becomes OtherError.
      return {nullptr, ConstructSystemicError(
                           status == kStatusUnauthorized ? DwixUnauthenticated : OtherError,
                           dialed.err.Text(), "")};
    }
    // GetStream dereferences the connection straight after the error test, so a dial that reports
    // neither an error nor a connection must become an error here.
    if (!dialed.conn) {
      return {nullptr,
              ConstructSystemicError(
                  OtherError, "received nil observability agent websocket connection handler", "")};
    }
    return {std::move(dialed.conn), {}};
  }

  const Config c_;
};

}  // namespace

std::shared_ptr<Interface> NewWssProvider(Config config) {
  return std::make_shared<wssProvider>(std::move(config));
}

}  // namespace peldor::statsprovider::implementation::wssprovider
