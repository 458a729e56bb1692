// Null tests for the members of configuration records: the components' start functions
// refuse a record whose interfaces or functions are missing with IsAnyNilValue.
#pragma once

#include <type_traits>

#include "util/slices.h"

namespace peldor::util {

// True for a value that holds nothing: a null raw or smart pointer, an empty std::function,
// an empty optional or std::any, nullptr itself. Values that cannot be null (numbers, strings,
// lists, records) are never nil.
template <class T>
bool IsNilValue(const T& value) {
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return true;
  } else if constexpr (requires { value.has_value(); }) {
    // std::optional and std::any.
    return !value.has_value();
  } else if constexpr (requires {
                         static_cast<bool>(value);
                         value == nullptr;
                       }) {
    // Pointers, smart pointers and functions: things that test as booleans against null.
    return value == nullptr;
  } else {
    return false;
  }
}

// IsAny with IsNilValue: where the first null value is, if any.
template <class... Values>
AnyMatch IsAnyNilValue(const Values&... values) {
  return IsAny([](const auto& v) { return IsNilValue(v); }, values...);
}

}  // namespace peldor::util
