// The main of the dwix benchmarks. Each iteration builds and frees a large tree of small values;
// glibc would hand the freed memory back to the kernel after each one and fault it in again in
// the next, which on a virtual machine costs more than the work measured. A resident service
// keeps its heap, so the benchmarks do too.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

inline int RunWithResidentHeap(int argc, char** argv) {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
