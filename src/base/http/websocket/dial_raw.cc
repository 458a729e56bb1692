// The websocket client's dial of a raw upgrade: the connect, the upgrade request and its answer.
#include <openssl/rand.h>

#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {

WsDialResult<RawConn> DialRaw(const Context& ctx, const Endpoint& target,
                              std::optional<Endpoint> proxy, const WsDialOptions& options) {
  // The coroutine owns copies of the target and proxy. The options and response stay pointers,
  // which remain valid because DialHolder waits for the coroutine to finish before it returns.
  return DialHolder<Raw, RawConn>(
      ctx, target, std::move(proxy), options,
      [](Raw* self, Endpoint t, std::optional<Endpoint> p, const WsDialOptions* opts,
         WsHandshakeResponse* response) -> asio::awaitable<Error> {
        auto& next = self->next();
        if (Error e = co_await Open(next, t, p, self->aborted())) co_return e;
        unsigned char nonce[16];
        RAND_bytes(nonce, sizeof nonce);
        // Kept to check the answer against; 16 bytes encode to 24 characters.
        std::string key = Base64(nonce, sizeof nonce);
        bhttp::request<bhttp::empty_body> req{bhttp::verb::get, t.target, 11};
        req.set(bhttp::field::host, t.host_header);
        req.set(bhttp::field::upgrade, "websocket");
        req.set(bhttp::field::connection, "Upgrade");
        req.set(bhttp::field::sec_websocket_key, key);
        req.set(bhttp::field::sec_websocket_version, "13");
        // Set after the defaults, so a caller's field replaces one of the same name above, and a
        // name listed twice keeps its last value.
        for (const auto& [name, value] : opts->header.Fields()) req.set(name, value);
        auto [wec, wn] = co_await bhttp::async_write(next, req, kTuple);
        if (wec) co_return NetError("websocket handshake", wec);
        beast::flat_buffer buffer;
        bhttp::response_parser<bhttp::string_body> parser;
        auto [rec, rn] = co_await bhttp::async_read(next, buffer, parser, kTuple);
        if (rec) co_return NetError("websocket handshake", rec);
        const auto& res = parser.get();
        // Copied before the check, so a refused upgrade still gives the caller its status, fields
        // and body.
        CopyResponse(res, *response);
        // Status, protocol and accept value must all match. The protocol is compared without
        // regard to case, the accept value exactly, since Base64 is case-sensitive.
        if (res.result_int() != 101 || !beast::iequals(res[bhttp::field::upgrade], "websocket") ||
            res[bhttp::field::sec_websocket_accept] != AcceptKey(key)) {
          co_return Error::New("websocket: bad handshake (" + std::to_string(res.result_int()) +
                               " " + std::string(res.reason()) + ")");
        }
        // Bytes the server sent straight after its answer belong to the stream.
        self->set_buffered(beast::buffers_to_string(buffer.data()));
        co_return Error();
      });
}

}  // namespace peldor::base::http::wsdial
