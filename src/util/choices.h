// Conditional choices and minimum/maximum of two integers, for the places where a one-line
// expression reads better than a branch.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/errors/error.h"

namespace peldor::util {

inline std::string IfElseStr(bool cond, std::string then_value, std::string else_value) {
  return cond ? std::move(then_value) : std::move(else_value);
}

template <class T>
T IfElseVal(bool cond, T then_value, T else_value) {
  return cond ? std::move(then_value) : std::move(else_value);
}

inline base::Error IfElseErr(bool cond, base::Error then_err, base::Error else_err) {
  return cond ? std::move(then_err) : std::move(else_err);
}

// The function itself is chosen, not called.
template <class Fn>
Fn IfElseFunc(bool cond, Fn then_fn, Fn else_fn) {
  return cond ? std::move(then_fn) : std::move(else_fn);
}

inline int MinInt(int a, int b) { return a < b ? a : b; }
inline int MaxInt(int a, int b) { return a > b ? a : b; }
inline int64_t MinInt64(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t MaxInt64(int64_t a, int64_t b) { return a > b ? a : b; }

}  // namespace peldor::util
