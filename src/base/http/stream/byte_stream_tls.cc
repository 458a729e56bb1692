// ByteStream over TLS over TCP.
#include "base/http/stream/byte_stream_impl.h"

namespace peldor::base::http {

ByteStream ByteStream::Tls(TlsStream stream) {
  return ByteStream(std::make_unique<ByteStreamOf<TlsStream>>(std::move(stream)));
}

}  // namespace peldor::base::http
