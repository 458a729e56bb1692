// For the generator's tests: a mapping from its option text, which must parse.
#pragma once

#include <gtest/gtest.h>

#include "synthesis/synth_mapping.h"

namespace peldor::synthesis::testutil {

inline SynthMapping Mapping(const char* text) {
  SynthMapping m;
  EXPECT_FALSE(m.UnmarshalFlag(text)) << text;
  return m;
}

}  // namespace peldor::synthesis::testutil
