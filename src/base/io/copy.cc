#include "base/io/copy.h"

#include <array>

namespace peldor::base::io {

Result<std::int64_t> Copy(Writer& dst, Reader& src) {
  std::array<char, 32 * 1024> chunk;
  std::int64_t written = 0;
  for (;;) {
    auto [n, read_err] = src.Read(chunk);
    if (n > 0) {
      if (Error err = dst.Write(std::string_view(chunk.data(), n))) return {written, err};
      written += static_cast<std::int64_t>(n);
    }
    if (read_err.Is(Eof())) return {written, {}};
    if (read_err) return {written, read_err};
  }
}

}  // namespace peldor::base::io
