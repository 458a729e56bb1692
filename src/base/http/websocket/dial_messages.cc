// The websocket client's dial of a websocket connection: the connect and the websocket handshake.
#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {

WsDialResult<WsConn> DialMessages(const Context& ctx, const Endpoint& target,
                                  std::optional<Endpoint> proxy, const WsDialOptions& options) {
  return DialHolder<Conn, WsConn>(
      ctx, target, std::move(proxy), options,
      [](Conn* self, Endpoint t, std::optional<Endpoint> p, const WsDialOptions* opts,
         WsHandshakeResponse* response) -> asio::awaitable<Error> {
        auto& ws = self->ws();
        if (Error e = co_await Open(ws.next_layer(), t, p, self->aborted())) co_return e;
        websocket::permessage_deflate pmd;
        pmd.client_enable = opts->compression;
        pmd.server_no_context_takeover = true;
        pmd.client_no_context_takeover = true;
        ws.set_option(pmd);
        Header extra = opts->header;
        bool offer = opts->compression;
        ws.set_option(
            websocket::stream_base::decorator([extra, offer](websocket::request_type& req) {
              // Beast would also name the window sizes; the offer stays the plain one peers expect.
              if (offer) req.set(bhttp::field::sec_websocket_extensions, kDeflateOffer);
              for (const auto& [name, value] : extra.Fields()) req.set(name, value);
            }));
        websocket::response_type res;
        auto [ec] = co_await ws.async_handshake(res, t.host_header, t.target, kTuple);
        // An answer arrived when the handshake succeeded or failed on its content.
        bool answered =
            !ec || ec.category() == websocket::make_error_code(websocket::error::closed).category();
        if (answered) CopyResponse(res, *response);
        if (ec) {
          if (answered && res.result_int() != 101) {
            co_return Error::New("websocket: bad handshake (" + std::to_string(res.result_int()) +
                                 " " + std::string(res.reason()) + ")");
          }
          co_return NetError("websocket handshake", ec);
        }
        self->set_extensions(std::string(res[bhttp::field::sec_websocket_extensions]));
        co_return Error();
      });
}

}  // namespace peldor::base::http::wsdial
