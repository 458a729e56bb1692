// A process's resident memory from /proc: the resident set now (VmRSS) and its peak (VmHWM).
// The peak can be brought back to the present size, so that a later reading is the peak of what
// ran in between; only the process's owner may do that. And this process's live heap as the C
// library's allocator counts it.
#pragma once

#include <malloc.h>
#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>

namespace bench {

struct ResidentKiB {
  long now = -1;   // VmRSS
  long peak = -1;  // VmHWM
};

// "self" for pid 0.
inline std::string ProcDir(pid_t pid) {
  return "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid));
}

// -1 where /proc does not say.
inline ResidentKiB Resident(pid_t pid) {
  ResidentKiB r;
  std::ifstream status(ProcDir(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    long kib = -1;
    fields >> name >> kib;
    if (name == "VmRSS:") r.now = kib;
    if (name == "VmHWM:") r.peak = kib;
  }
  return r;
}

// False when the kernel refused.
inline bool ResetPeak(pid_t pid) {
  std::ofstream clear(ProcDir(pid) + "/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

inline double MiB(long kib) { return static_cast<double>(kib) / 1024; }

// The bytes this process's allocations hold now, in every arena and in mapped chunks (glibc's
// count of chunks in use, their headers included): what is live, not what the allocator keeps.
inline double LiveHeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

}  // namespace bench
