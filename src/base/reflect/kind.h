// The kinds of type a record field can have, named as Go names them, because error texts that
// codecs produce quote these names ("ptr", "slice", "int32", ...).
#pragma once

#include <string_view>

namespace peldor::base::reflect {

enum class Kind {
  kBool,
  kInt,  // Go's int: 64 bits here, but a kind of its own in names and type tables
  kInt8,
  kInt16,
  kInt32,
  kInt64,
  kUint,  // Go's uint: 64 bits, a kind of its own
  kUint8,
  kUint16,
  kUint32,
  kUint64,
  kUintptr,
  kFloat32,
  kFloat64,
  kString,
  kArray,
  kSlice,
  kMap,
  kPtr,
  kStruct,
  kInterface,
};

// Go's name of the kind: "bool", "int", ..., "array", "slice", "map", "ptr", "struct", "interface".
std::string_view KindName(Kind kind);

bool IsSignedInt(Kind kind);
bool IsUnsignedInt(Kind kind);
bool IsFloat(Kind kind);
// Bit width of a number kind (int and uint are 64); 0 for other kinds.
int KindBits(Kind kind);

}  // namespace peldor::base::reflect
