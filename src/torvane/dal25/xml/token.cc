/*
 * Makes tokens independent of the buffer they were read from, by visiting each alternative and
 * copying borrowed bytes.
 */
#include "torvane/dal25/xml/token.h"

namespace peldor::torvane::dal25::xml {

Bytes Bytes::Own(std::string data) {
  Bytes b;
  b.owned_ = std::make_shared<const std::string>(std::move(data));
  // Must view the stored string, as data has been moved from.
  b.view_ = *b.owned_;
  return b;
}

Token CopyToken(const Token& token) {
  return std::visit(
      [](const auto& t) -> Token {
        // This alternative has no Copy method, nor has EndElement.
        if constexpr (std::is_same_v<std::decay_t<decltype(t)>, std::monostate>) {
          return t;
        } else if constexpr (std::is_same_v<std::decay_t<decltype(t)>, EndElement>) {
          return t;
        } else {
          return t.Copy();
        }
      },
      token);
}

}  // namespace peldor::torvane::dal25::xml
