// A call stack captured at one point and named only when someone reads it, so capturing costs
// little where a panic is raised and nothing is paid when no one looks. Naming reads the
// executable's symbol table (code_places.h), never its debug information: a trace costs well
// under a millisecond and memory stays flat however many are taken.
#pragma once

#include <memory>
#include <string>

namespace peldor::base {

class StackTrace {
 public:
  StackTrace() = default;
  // The stack of the calling thread, leaving out `skip` innermost frames besides Capture itself.
  // Never inlined, so that the frame left out for Capture is its own.
  [[gnu::noinline]] static StackTrace Capture(int skip = 0);

  bool Empty() const;
  // One frame per line, innermost first: "<function>\n\t<object file>+0x<address in it>", "??"
  // for what is unknown. addr2line turns the address into a source line where the file has its
  // debug information.
  std::string ToString() const;

 private:
  struct Frames;
  std::shared_ptr<const Frames> frames_;
};

}  // namespace peldor::base
