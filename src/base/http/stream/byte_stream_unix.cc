// ByteStream over unix sockets.
#include "base/http/stream/byte_stream_impl.h"

namespace peldor::base::http {

ByteStream ByteStream::Unix(UnixStream stream) {
  return ByteStream(std::make_unique<ByteStreamOf<UnixStream>>(std::move(stream)));
}

}  // namespace peldor::base::http
