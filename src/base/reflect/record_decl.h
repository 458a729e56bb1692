// The basic declarations of record reflection: Go's integer kinds that C++ lacks, the empty
// value of sets, and the tables a PELDOR_RECORD declaration makes (type_of.h has the macros).
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "base/reflect/type.h"

namespace peldor::base::reflect {

// Go's int and uint. On this platform std::int64_t is long, so long long is a distinct C++ type
// that can carry the distinct Go kind.
using Int = long long;
using Uint = unsigned long long;
static_assert(!std::is_same_v<Int, std::int64_t> && sizeof(Int) == 8);

// Go's uintptr, the machine-address integer: a kind of its own that no C++ integer type carries
// here (std::uintptr_t is uint64), so this wrapper does.
struct Uintptr {
  std::uint64_t value = 0;
  friend bool operator==(Uintptr, Uintptr) = default;
};

// Go's struct {}: the value type of a set.
struct Empty {
  friend bool operator==(Empty, Empty) { return true; }
};

// One field as a PELDOR_RECORD lists it: plain constants, so a record's list is a static table
// rather than code that builds each Field (FillRecord makes the Fields).
struct FieldDecl {
  const char* name;
  const char* tag;
  const Type* (*type)();
  void* (*get)(void* record);
  bool embedded;
};

// The declaration a PELDOR_RECORD makes for TypeOf.
struct RecordDecl {
  const char* pkg;
  const char* name;
  std::vector<FieldDecl> fields;
};

template <class T>
const Type* TypeOf();

}  // namespace peldor::base::reflect
