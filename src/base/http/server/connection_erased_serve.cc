// The handling of one request on the engine's connections over a ByteStream (TLS and unix
// sockets), instantiated here alone.
#include "base/http/server/connection_serve.h"

namespace peldor::base::http::engine {

template asio::awaitable<void> Connection<ByteStream>::AwaitWatch();
template void Connection<ByteStream>::StartWatch(CancelCauseFunc);
template void Connection<ByteStream>::RunJob();
template asio::awaitable<void> Connection<ByteStream>::AwaitJob();
template void Connection<ByteStream>::OnJobDone();
template void Connection<ByteStream>::ShutdownSocket();
template void Connection<ByteStream>::StopNow(bool);
template void Connection<ByteStream>::ArmIdle(Duration);
template void Connection<ByteStream>::OnIdle(boost::system::error_code, Duration);
template asio::awaitable<void> Connection<ByteStream>::Reply(bhttp::status, std::string_view);
template void Connection<ByteStream>::TakeRequest(RawRequest&);
template asio::awaitable<bool> Connection<ByteStream>::Serve(RawRequest, Error);

}  // namespace peldor::base::http::engine
