// The stored samples the service's data-point read answers, written through the stores as the
// service writes them: a host provider offering counters of one edition each (the state store)
// and their samples on virtual machines (the time-series store's own ingestion, which registers
// the machines' addresses).
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct SampleShape {
  int addresses = 1000;  // virtual machines
  int counters = 10;
  int timestamps = 100;
  int interval_secs = 20;

  std::int64_t Total() const { return std::int64_t{addresses} * counters * timestamps; }
};

// Stores a shape's rows in the database `dbname` of the test cluster (state and time-series
// schemas, no counters yet), the newest samples a second old, then vacuums and analyses the
// samples' table so that neither reader meets that work later. False, after a message on
// standard error, when a step fails or not every sample was stored.
bool StoreSamples(const std::string& dbname, const SampleShape& shape);

}  // namespace bench
