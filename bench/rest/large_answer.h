// The service's large read: GET "/stats/data/data-point" without parameters, which answers every
// stored sample in one body, beside the time-series store reading the same samples with GetData in
// this process, in the same run. After a warm-up read of each, every round runs both, the first
// turning round by round, and prints both times (the service's from sending the request to the
// answer's last byte), their ratio, and the peak memory each added: the service's VmHWM over its
// VmRSS before the request, its peak reset first, and the same for this process around GetData.
// Then min / median / max over the rounds, and the service's resident memory before the first
// read and after the last. Every answer must hold every stored sample.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace bench {

struct LargeAnswerRun {
  int port = 0;               // the service's REST listener on 127.0.0.1
  pid_t service = 0;          // its process
  std::string authorization;  // the value of the requests' Authorization field
  std::string dbname;         // the database of the test cluster holding the samples
  std::int64_t samples = 0;   // how many are stored
  int rounds = 9;
};

// False, after a message on standard error, when a read failed or answered other than every
// sample.
bool RunLargeAnswerRounds(const LargeAnswerRun& run);

}  // namespace bench
