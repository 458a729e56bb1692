// A call stack captured at one point and symbolised only when someone reads it, so capturing
// costs little where a panic is raised and nothing is paid when no one looks.
#pragma once

#include <memory>
#include <string>

namespace peldor::base {

class StackTrace {
 public:
  StackTrace() = default;
  // The stack of the calling thread, leaving out `skip` innermost frames besides Capture itself.
  static StackTrace Capture(int skip = 0);

  bool Empty() const;
  // One frame per line, innermost first: "<function>\n\t<file>:<line>" as far as known.
  std::string ToString() const;

 private:
  struct Frames;
  std::shared_ptr<const Frames> frames_;
};

}  // namespace peldor::base
