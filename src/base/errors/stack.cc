#include "base/errors/stack.h"

#include <unwind.h>

#include <charconv>
#include <cstdint>
#include <vector>

#include "base/errors/code_places.h"

namespace peldor::base {
namespace {

constexpr size_t kMaxFrames = 128;

struct Walk {
  std::vector<uintptr_t>& addresses;
  int skip;
};

_Unwind_Reason_Code Step(_Unwind_Context* context, void* arg) {
  Walk& walk = *static_cast<Walk*>(arg);
  int exact = 0;
  const uintptr_t ip = _Unwind_GetIPInfo(context, &exact);
  if (ip == 0) return _URC_END_OF_STACK;
  if (walk.skip > 0) {
    --walk.skip;
    return _URC_NO_REASON;
  }
  // A return address is the instruction after the call; the call is what the frame was running,
  // and it belongs to the calling function even when the call is that function's last word.
  walk.addresses.push_back(exact != 0 ? ip : ip - 1);
  return walk.addresses.size() < kMaxFrames ? _URC_NO_REASON : _URC_END_OF_STACK;
}

}  // namespace

struct StackTrace::Frames {
  std::vector<uintptr_t> addresses;
};

StackTrace StackTrace::Capture(int skip) {
  auto frames = std::make_shared<Frames>();
  frames->addresses.reserve(32);
  Walk walk{frames->addresses, skip + 1};
  _Unwind_Backtrace(Step, &walk);
  StackTrace st;
  st.frames_ = std::move(frames);
  return st;
}

bool StackTrace::Empty() const { return !frames_ || frames_->addresses.empty(); }

std::string StackTrace::ToString() const {
  if (!frames_) return {};
  std::string out;
  for (const CodePlace& place : NameCodePlaces(frames_->addresses)) {
    out += place.function.empty() ? "??" : place.function;
    out += "\n\t";
    if (place.object.empty()) {
      out += "??";
    } else {
      out += place.object;
      out += "+0x";
      char hex[2 * sizeof(uintptr_t)];
      const auto end = std::to_chars(hex, hex + sizeof hex, place.offset, 16).ptr;
      out.append(hex, end);
    }
    out += '\n';
  }
  return out;
}

}  // namespace peldor::base
