// DataValue: the self-describing value tree that crosses every dwix call. A value is created on
// the heap and handled through a DataValuePtr; the absent value (a null pointer) is distinct
// from every kind: it is what an unset optional holds and what a missing field gives.
//
// Lists and structures are mutable and hand out their live containers; nothing copies a value
// or checks a tree for cycles. Values carry no locks: a tree may be read by several threads at
// once while nobody changes it.
#pragma once

#include <memory>
#include <string_view>

#include "base/reflect/handle.h"
#include "dwixruntime/data/data_type.h"

namespace peldor::dwixruntime::data {

// Identifies the implementation of a value kind; consumers compare a value's Token() with the
// kind tokens below to pick a handler. `name` is the run-time type name messages show.
struct ValueToken {
  const char* name;
};

inline constexpr ValueToken StructValuePtr{"*data.StructValue"};
inline constexpr ValueToken StringValuePtr{"*data.StringValue"};
inline constexpr ValueToken IntegerValuePtr{"*data.IntegerValue"};
inline constexpr ValueToken DoubleValuePtr{"*data.DoubleValue"};
inline constexpr ValueToken ListValuePtr{"*data.ListValue"};
inline constexpr ValueToken OptionalValuePtr{"*data.OptionalValue"};
inline constexpr ValueToken ErrorValuePtr{"*data.ErrorValue"};
inline constexpr ValueToken VoidValuePtr{"*data.VoidValue"};
inline constexpr ValueToken BoolValuePtr{"*data.BooleanValue"};
inline constexpr ValueToken BlobValuePtr{"*data.BlobValue"};
inline constexpr ValueToken SecretValuePtr{"*data.SecretValue"};

class DataValue {
 public:
  virtual ~DataValue() = default;
  virtual DataType Type() const = 0;
  virtual const ValueToken& Token() const = 0;
};

// A DataValuePtr may be a field of a reflected record: native records carry data values
// unchanged that way (opaque fields).
PELDOR_HANDLE(DataValue, "data")
using DataValuePtr = std::shared_ptr<DataValue>;

// The kind name of a value as messages write it: its DataType's name, "nil" when absent.
std::string_view KindName(const DataValuePtr& v);

// The value as the kind T (a class with a kToken), or null when it is absent or another kind.
template <class T>
std::shared_ptr<T> ValueAs(const DataValuePtr& v) {
  if (v == nullptr || &v->Token() != &T::kToken) return nullptr;
  return std::static_pointer_cast<T>(v);
}

}  // namespace peldor::dwixruntime::data
