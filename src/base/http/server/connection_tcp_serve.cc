// The handling of one request on the engine's connections over plain TCP, instantiated here alone.
#include "base/http/server/connection_serve.h"

namespace peldor::base::http::engine {

// Each line is an explicit instantiation definition, which emits that one member for this stream
// type in this object file. A signature here has to match the member's declaration in the class
// template exactly, so changing a parameter or return type there means changing its line here too.
template asio::awaitable<void> Connection<TcpStream>::AwaitWatch();
template void Connection<TcpStream>::StartWatch(CancelCauseFunc);
template void Connection<TcpStream>::RunJob();
template asio::awaitable<void> Connection<TcpStream>::AwaitJob();
template void Connection<TcpStream>::OnJobDone();
template void Connection<TcpStream>::ShutdownSocket();
template void Connection<TcpStream>::StopNow(bool);
template void Connection<TcpStream>::ArmIdle(Duration);
template void Connection<TcpStream>::OnIdle(boost::system::error_code, Duration);
template asio::awaitable<void> Connection<TcpStream>::Reply(bhttp::status, std::string_view);
template void Connection<TcpStream>::TakeRequest(RawRequest&);
template asio::awaitable<bool> Connection<TcpStream>::Serve(RawRequest, Error);

}  // namespace peldor::base::http::engine
