// The process-wide pseudo-random source: one generator that every component draws from
// (random keys of new virtual devices, the choice among hosts for a transfer, random offsets of
// sampled queries, handler identifiers). Start-up seeds it with the time; tests seed it to get
// the same draws on every run. Not for secrets: those come from base/crypto.
//
// Safe from any number of threads: every draw takes the generator's lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>

namespace peldor::util {

class Random {
 public:
  explicit Random(std::uint64_t seed) : gen_(seed) {}
  Random(const Random&) = delete;
  Random& operator=(const Random&) = delete;

  // Restarts the sequence: the same seed gives the same draws.
  void Seed(std::uint64_t seed);
  // A uniform non-negative 63-bit integer, 0 to 2^63 - 1.
  std::int64_t Int63();
  // A uniform integer from 0 to n - 1; n must be positive (anything else throws base::Panic).
  std::int64_t Int63n(std::int64_t n);

 private:
  std::mutex mu_;
  std::mt19937_64 gen_;
};

// The process's generator, seeded from the clock on first use until start-up seeds it.
Random& ProcessRandom();

}  // namespace peldor::util
