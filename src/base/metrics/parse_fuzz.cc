// Feeds arbitrary bytes to the exposition parser. Whatever it accepts must write back out and
// parse again: the parser never crashes, and its output is always exposition we can serve.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/metrics/text_format.h"
#include "base/metrics/text_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace peldor::base::metrics;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseLimits limits{.max_bytes = 1 << 20,
                     .max_line_bytes = 4096,
                     .max_samples = 10000,
                     .max_labels_per_sample = 32};
  auto [families, err] = ParseText(text, limits);
  if (err) return 0;
  std::string out;
  if (WriteText(families, out)) std::abort();
  if (ParseText(out).err) std::abort();
  return 0;
}
