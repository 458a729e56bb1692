// The numbers of the simulated QBX hosts (qbx_host.h, qbx_estate.h): pure functions of their
// arguments, so a test or a benchmark can recompute any value a host answered or the service
// stored, and any instance uuid of an estate's virtual machines.
//
// Every function mixes its arguments with the splitmix64 finaliser (QbxMix): starting from the
// seed, each further argument is XORed in (as an unsigned 64-bit integer) and the result mixed
// again, in the order of the arguments.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace peldor::testing {

// splitmix64: the golden-ratio increment, then two xor-shift multiplications.
inline std::uint64_t QbxMix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The value that host number `host` answers for its counter number `counter` of resource
// `resource` in the Unix second `second`. Hosts, counters and virtual machines are numbered from
// 1 as the estate names them; resource 0 is the host itself, resource j its virtual machine j.
// The value is the mix of (seed, host, counter, resource, second) modulo 400000, divided by 4:
// a multiple of 0.25 from 0 to 99999.75, exact in binary and in its shortest decimal text.
inline double QbxSampleValue(std::uint64_t seed, std::int64_t host, std::int64_t counter,
                             std::int64_t resource, std::int64_t second) {
  std::uint64_t x = QbxMix(seed);
  x = QbxMix(x ^ static_cast<std::uint64_t>(host));
  x = QbxMix(x ^ static_cast<std::uint64_t>(counter));
  x = QbxMix(x ^ static_cast<std::uint64_t>(resource));
  x = QbxMix(x ^ static_cast<std::uint64_t>(second));
  return static_cast<double>(x % 400000) / 4;
}

// The instance uuid of virtual machine `vm` of host `host`: the 128 bits of the mixes of
// (seed, host, vm) and of that result once more, written as a version-4 uuid in lower case
// (8-4-4-4-12 hexadecimal digits, the version and variant bits set as RFC 4122 says).
inline std::string QbxInstanceUuid(std::uint64_t seed, std::int64_t host, std::int64_t vm) {
  std::uint64_t hi = QbxMix(seed);
  hi = QbxMix(hi ^ static_cast<std::uint64_t>(host));
  hi = QbxMix(hi ^ static_cast<std::uint64_t>(vm));
  std::uint64_t lo = QbxMix(hi);
  hi = (hi & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;
  lo = (lo & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                static_cast<unsigned>((hi >> 16) & 0xffff), static_cast<unsigned>(hi & 0xffff),
                static_cast<unsigned>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xffffffffffffULL));
  return text;
}

}  // namespace peldor::testing
