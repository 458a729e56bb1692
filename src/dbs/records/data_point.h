// One sample of the time-series store, as a caller that already holds its address id hands it in.
#pragma once

#include <cstdint>

namespace peldor::dbs {

// The address id, counter-edition id, second and value of the sample.
struct DataPoint {
  int64_t RsrcAddr = 0;
  int64_t CntrEd = 0;
  int64_t TsSec = 0;
  double Val = 0;
};

}  // namespace peldor::dbs
