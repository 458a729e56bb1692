// Decodes arbitrary bytes as an assertion and writes what was decoded in canonical form, so
// that no token text crashes the decoder or the canonical writers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "torvane/sts/internal/saml.h"
#include "torvane/sts/internal/unmarshal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace peldor::torvane::sts::internal;
  RegisterTypes();
  Assertion assertion;
  if (!Unmarshal(std::string_view(reinterpret_cast<const char*>(data), size), &assertion)) {
    assertion.C14N();
  }
  return 0;
}
