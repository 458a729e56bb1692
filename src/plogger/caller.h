// The position of a log call: std::source_location where the standard library has it. Clang 14
// with libstdc++ 12 (the fuzz builds) has the header but not the type, and there the compiler
// builtins that std::source_location rests on give the same position.
#pragma once

#include <cstdint>
#include <source_location>

namespace peldor::plogger {

#ifdef __cpp_lib_source_location
using CallerPosition = std::source_location;
#else
class CallerPosition {
 public:
  static constexpr CallerPosition current(const char* file = __builtin_FILE(),
                                          std::uint_least32_t line = __builtin_LINE(),
                                          const char* function = __builtin_FUNCTION()) noexcept {
    return CallerPosition(file, line, function);
  }
  constexpr CallerPosition() noexcept = default;

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return 0; }
  constexpr const char* function_name() const noexcept { return function_; }

 private:
  constexpr CallerPosition(const char* file, std::uint_least32_t line,
                           const char* function) noexcept
      : file_(file), line_(line), function_(function) {}
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
  const char* function_ = "";
};
#endif

}  // namespace peldor::plogger
