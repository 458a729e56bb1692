// The header fields of an HTTP/2 answer as nghttp2 takes them: ":status", the handler's fields
// with their names in lower case (those that HTTP/2 forbids, which belong to an HTTP/1.1
// connection, left out), and the engine's own as an HTTP/1.1 head has them: the Date, a sniffed
// Content-Type when the handler named none, and the body's length when it is known. Internal to
// the engine.
#pragma once

#include <nghttp2/nghttp2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/header.h"

namespace peldor::base::http::engine {

class H2Head {
 public:
  // `sniffed` is the Content-Type to add when the handler named none (empty: none added);
  // `length` the Content-Length to add when the handler named none.
  void Build(int status, const Header& fields, std::string_view sniffed,
             std::optional<std::uint64_t> length);

  const nghttp2_nv* data() const { return nv_.data(); }
  std::size_t size() const { return nv_.size(); }

 private:
  void Add(std::string_view name, std::string_view value);

  // The names and values one after the other; the fields point into it once it is whole.
  std::string text_;
  std::vector<std::size_t> bounds_;  // per field: the name's start, the value's start, its end
  std::vector<nghttp2_nv> nv_;
};

}  // namespace peldor::base::http::engine
