// Feeds arbitrary bytes to the Go text parsers. None may crash, and whatever one accepts must
// format and parse back to the same value; quoting always gives valid UTF-8 and cleaning a
// cleaned path changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>

#include "base/gofmt/duration.h"
#include "base/gofmt/path.h"
#include "base/gofmt/quote.h"
#include "base/gofmt/rfc3339.h"
#include "base/gofmt/strconv.h"
#include "base/utf8/utf8.h"

namespace {

using namespace peldor::base;
using namespace peldor::base::gofmt;

void Check(bool ok) {
  if (!ok) std::abort();
}

void Durations(std::string_view s) {
  const Result<Duration> d = ParseDuration(s);
  if (d.err) return;
  const Result<Duration> back = ParseDuration(FormatDuration(d.value));
  Check(!back.err && back.value == d.value);
}

void Times(std::string_view s) {
  const Result<ZonedTime> t = ParseRFC3339(s);
  if (t.err) return;
  const Result<std::string> text = FormatRFC3339Nano(t.value);
  if (text.err) return;  // an offset of 24 hours parses but has no RFC 3339 form
  const Result<ZonedTime> back = ParseRFC3339(text.value);
  Check(!back.err && back.value.unix_seconds == t.value.unix_seconds &&
        back.value.nanos == t.value.nanos && back.value.offset_seconds == t.value.offset_seconds);
}

void Numbers(std::string_view s) {
  if (const Result<double> f = ParseFloat(s, 64); !f.err && f.value == f.value) {
    const Result<double> back = ParseFloat(FormatFloat(f.value, 'g', -1, 64), 64);
    Check(!back.err && std::memcmp(&back.value, &f.value, sizeof f.value) == 0);
  }
  if (const Result<int64_t> i = ParseInt(s, 0, 64); !i.err) {
    const Result<int64_t> back = ParseInt(FormatInt(i.value), 10, 64);
    Check(!back.err && back.value == i.value);
  }
  // Only that they return matters here: a crash or a sanitizer report is the finding.
  std::ignore = ParseUint(s, 0, 32);
  std::ignore = ParseBool(s);
}

void Texts(std::string_view s) {
  std::string_view quoted_rest;
  const std::string quoted = Quote(s);
  quoted_rest = quoted;
  while (!quoted_rest.empty()) {
    const utf8::DecodedRune r = utf8::DecodeRune(quoted_rest);
    Check(!r.Invalid());
    quoted_rest.remove_prefix(r.width);
  }
  const std::string clean = path::Clean(s);
  Check(path::Clean(clean) == clean);
  path::Base(s);
  path::Dir(s);
  path::Ext(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  Durations(s);
  Times(s);
  Numbers(s);
  Texts(s);
  return 0;
}
