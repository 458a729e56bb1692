// One value of the "acq-synth-opts" option: which synthetic acquisition specs to make for one
// batch. The text form is a resource type followed by dot-separated settings, each a letter with
// its value attached, for example "HOST.r10.c3.i30".
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"

namespace peldor::synthesis {

inline constexpr int DefaultInterval = 10;
inline constexpr int DefaultExpiration = 1200;
inline constexpr int DefaultProviderManagerRetries = 100;

struct SynthMapping {
  std::string RsrcType;
  int RsrcCount = 0;
  int CounterCount = 0;
  std::string Strategy;
  int Interval = 0;
  int Expiration = 0;

  // Parses the text form, with the defaults for settings it does not name. An empty text leaves
  // every field zero. On error the mapping is left unchanged.
  base::Error UnmarshalFlag(std::string_view value);

  friend bool operator==(const SynthMapping&, const SynthMapping&) = default;
};

// In the configuration file a mapping is an object keyed by the field names.
PELDOR_RECORD(SynthMapping, "synthesis", PELDOR_FIELD(RsrcType, ""), PELDOR_FIELD(RsrcCount, ""),
              PELDOR_FIELD(CounterCount, ""), PELDOR_FIELD(Strategy, ""),
              PELDOR_FIELD(Interval, ""), PELDOR_FIELD(Expiration, ""))

}  // namespace peldor::synthesis
