// The body of a streamed response (Client::Stream) as a byte source, so it can be copied into a
// file or read by a decoder piece by piece. The end of the body is io::Eof(); a transfer that
// failed part-way reports its failure instead. Dropping the reader before the end stops the
// transfer.
//
// Belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/http/client/client.h"
#include "base/io/io.h"

namespace peldor::base::http {

class BodyReader final : public io::Reader {
 public:
  // Takes over the response's body and end channels.
  explicit BodyReader(const StreamedResponse& response)
      : body_(response.body), end_(response.end) {}
  ~BodyReader() override { body_.Close(); }
  BodyReader(const BodyReader&) = delete;
  BodyReader& operator=(const BodyReader&) = delete;

  Result<std::size_t> Read(std::span<char> buf) override;

 private:
  Chan<std::string> body_;
  Chan<Error> end_;
  std::string piece_;
  std::size_t offset_ = 0;
  Error end_err_;
  bool ended_ = false;
};

// The whole body of a streamed response, taken piece by piece so that no more than `max_bytes`
// is ever held: a longer body fails with the error `too_long` makes as soon as it passes the
// limit, a transfer that failed part-way with its failure. The caller ends the transfer (its
// context) afterwards.
Result<std::string> ReadBounded(const StreamedResponse& response, std::size_t max_bytes,
                                const std::function<Error()>& too_long);

}  // namespace peldor::base::http
