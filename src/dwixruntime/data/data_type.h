// DataType: the kinds of dwix values and definitions, numbered 1 to 15 as the wire and the
// introspection services number them. Messages and definitions name kinds by String().
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "base/errors/error.h"

namespace peldor::dwixruntime::data {

class DataValue;

struct DataType {
  int value = 0;

  // The member's name ("DYNAMIC_STRUCTURE"); "" for a number outside 1 to 15.
  std::string_view String() const;
  // The kind check every definition starts with: no errors when `v` is of this kind, else one
  // runtime error "dwix.data.validate.mismatch" (an absent value is of the kind "nil").
  std::vector<base::Error> Validate(const std::shared_ptr<DataValue>& v) const;

  friend bool operator==(DataType, DataType) = default;
};

inline constexpr DataType VOID{1};
inline constexpr DataType INTEGER{2};
inline constexpr DataType DOUBLE{3};
inline constexpr DataType BOOLEAN{4};
inline constexpr DataType BLOB{5};
inline constexpr DataType STRING{6};
inline constexpr DataType ERROR{7};
inline constexpr DataType OPTIONAL{8};
inline constexpr DataType LIST{9};
inline constexpr DataType STRUCTURE{10};
inline constexpr DataType OPAQUE{11};
inline constexpr DataType SECRET{12};
inline constexpr DataType STRUCTURE_REF{13};
inline constexpr DataType DYNAMIC_STRUCTURE{14};
inline constexpr DataType ANY_ERROR{15};

}  // namespace peldor::dwixruntime::data
