// ByteStream over plain TCP.
#include "base/http/stream/byte_stream_impl.h"

namespace peldor::base::http {

ByteStream ByteStream::Tcp(TcpStream stream) {
  return ByteStream(std::make_unique<ByteStreamOf<TcpStream>>(std::move(stream)));
}

}  // namespace peldor::base::http
