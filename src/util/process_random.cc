/*
 * Serialises reseeding and draws on one 64-bit generator with a mutex, and builds the process's
 * shared instance on first use.
 */
#include "util/process_random.h"

#include <chrono>
#include <string>

#include "base/errors/panic.h"

namespace peldor::util {

void Random::Seed(std::uint64_t seed) {
  std::lock_guard lock(mu_);
  gen_.seed(seed);
}

std::int64_t Random::Int63() {
  std::lock_guard lock(mu_);
  // Dropping one bit leaves the sign bit clear, so the cast cannot give a negative number.
  return static_cast<std::int64_t>(gen_() >> 1);
}

std::int64_t Random::Int63n(std::int64_t n) {
  if (n <= 0) throw base::Panic("invalid argument to Int63n: " + std::to_string(n));
  std::uniform_int_distribution<std::int64_t> pick(0, n - 1);
  std::lock_guard lock(mu_);
  return pick(gen_);
}

Random& ProcessRandom() {
  static Random random(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return random;
}

}  // namespace peldor::util
