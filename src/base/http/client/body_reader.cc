#include "base/http/client/body_reader.h"

#include <algorithm>
#include <cstring>

namespace peldor::base::http {

Result<std::size_t> BodyReader::Read(std::span<char> buf) {
  if (buf.empty()) return {0, {}};
  while (offset_ == piece_.size()) {
    if (ended_) return {0, end_err_ ? end_err_ : io::Eof()};
    auto next = body_.Recv(Context::Background());
    if (next.ok()) {
      piece_ = std::move(*next.item);
      offset_ = 0;
      continue;
    }
    ended_ = true;
    // The transfer sends its outcome before it closes the body.
    if (auto end = end_.TryRecv()) end_err_ = *end;
  }
  std::size_t n = std::min(buf.size(), piece_.size() - offset_);
  std::memcpy(buf.data(), piece_.data() + offset_, n);
  offset_ += n;
  return {n, {}};
}

Result<std::string> ReadBounded(const StreamedResponse& response, std::size_t max_bytes,
                                const std::function<Error()>& too_long) {
  std::string body;
  // The transfer closes the body channel when it ends, the end of its context included.
  for (auto piece = response.body.Recv(Context::Background()); piece.ok();
       piece = response.body.Recv(Context::Background())) {
    if (body.size() + piece.item->size() > max_bytes) return {{}, too_long()};
    body += *piece.item;
  }
  auto end = response.end.Recv(Context::Background());
  if (end.ok() && *end.item) return {{}, *end.item};
  return {std::move(body), {}};
}

}  // namespace peldor::base::http
