#include "base/errors/stack.h"

#define BOOST_STACKTRACE_LINK
#include <boost/stacktrace.hpp>

namespace peldor::base {

struct StackTrace::Frames {
  boost::stacktrace::stacktrace trace;
};

StackTrace StackTrace::Capture(int skip) {
  StackTrace st;
  st.frames_ = std::make_shared<const Frames>(
      Frames{boost::stacktrace::stacktrace(static_cast<std::size_t>(skip) + 1, 128)});
  return st;
}

bool StackTrace::Empty() const { return !frames_ || frames_->trace.empty(); }

std::string StackTrace::ToString() const {
  if (!frames_) return {};
  std::string out;
  for (const auto& frame : frames_->trace) {
    std::string name = frame.name();
    out += name.empty() ? "??" : name;
    out += "\n\t";
    std::string file = frame.source_file();
    if (file.empty()) {
      out += "??";
    } else {
      out += file;
      out += ':';
      out += std::to_string(frame.source_line());
    }
    out += '\n';
  }
  return out;
}

}  // namespace peldor::base
