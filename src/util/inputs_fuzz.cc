// Feeds arbitrary bytes to the helpers that read callers' text: name patterns, time text, the
// JSON-object test and white-space trimming. None may crash, and each answer must be consistent
// with the input it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/strings/strings.h"
#include "util/is_json.h"
#include "util/name_patterns.h"
#include "util/time_str.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace peldor::util;
  const std::string text(reinterpret_cast<const char*>(data), size);

  const WildcardedName name = ParseAlphaNumericDotWildcarded(text);
  if (!name.core.empty()) {
    Check(IsAlphaNumericDot(name.core));
    Check((name.leading ? "*" : "") + name.core + (name.trailing ? "*" : "") == text);
  } else {
    Check(!name.leading && !name.trailing);
  }

  const auto [seconds, err] = TimeStr2Int64(&text, -7);
  Check(err ? seconds == -7 : (text.empty() ? seconds == -7 : seconds >= 0));

  IsJSON(text);

  const std::string_view trimmed = peldor::base::strings::TrimSpace(text);
  Check(trimmed.size() <= text.size());
  Check(peldor::base::strings::TrimSpace(trimmed) == trimmed);
  return 0;
}
