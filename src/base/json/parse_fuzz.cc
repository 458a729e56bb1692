// Feeds arbitrary bytes to the parser, and what it accepts to both writers and back, so that no
// input crashes it and what it writes is always readable again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json/canonical.h"
#include "base/json/parse.h"
#include "base/json/write.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace peldor::base::json;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseOptions options;
  options.max_depth = 200;
  options.first_value = size > 0 && data[0] == ' ';
  auto [v, err] = Parse(text, options);
  if (err) return 0;
  std::string written = Write(v);
  auto [again, err2] = Parse(written);
  if (err2 || Write(again) != written) std::abort();
  auto [canonical, cerr] = Canonical(v);
  if (!cerr && Parse(canonical).err) std::abort();
  return 0;
}
