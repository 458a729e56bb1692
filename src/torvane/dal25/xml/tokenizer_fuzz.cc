// Feeds arbitrary bytes to the tokenizer, strict and not, translated and raw, so that no input
// crashes it, every error is sticky and the end of input is reached or an error returned.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/io/io.h"
#include "torvane/dal25/xml/decoder.h"

namespace {

using peldor::torvane::dal25::xml::Decoder;

void Drain(Decoder& d, bool raw) {
  for (;;) {
    auto [t, err] = raw ? d.RawToken() : d.Token();
    if (err) {
      if ((raw ? d.RawToken() : d.Token()).err.Text() != err.Text()) std::abort();
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view doc(reinterpret_cast<const char*>(data), size);
  unsigned char mode = size > 0 ? data[0] : 0;
  Decoder strict(doc);
  Drain(strict, (mode & 1) != 0);

  peldor::base::io::StringReader input(doc);
  Decoder loose(input);
  loose.Strict = false;
  loose.AutoClose = {"br", "p"};
  loose.Entity = &peldor::torvane::dal25::xml::HTMLEntity();
  Drain(loose, (mode & 2) != 0);
  return 0;
}
