/*
 * Classifies the kinds of Go types for the rest of the reflection code: it turns a kind into the
 * name quoted in error texts, sorts number kinds into signed, unsigned and float families, and
 * gives their bit widths. The functions are pure lookups with no shared state, so they may be
 * called in any order and from any thread. A new number kind needs an entry in the name table, in
 * its family test and in the width table.
 */
#include "base/reflect/kind.h"

namespace peldor::base::reflect {

std::string_view KindName(Kind kind) {
  switch (kind) {
    case Kind::kBool:
      return "bool";
    case Kind::kInt:
      return "int";
    case Kind::kInt8:
      return "int8";
    case Kind::kInt16:
      return "int16";
    case Kind::kInt32:
      return "int32";
    case Kind::kInt64:
      return "int64";
    case Kind::kUint:
      return "uint";
    case Kind::kUint8:
      return "uint8";
    case Kind::kUint16:
      return "uint16";
    case Kind::kUint32:
      return "uint32";
    case Kind::kUint64:
      return "uint64";
    case Kind::kUintptr:
      return "uintptr";
    case Kind::kFloat32:
      return "float32";
    case Kind::kFloat64:
      return "float64";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kSlice:
      return "slice";
    case Kind::kMap:
      return "map";
    case Kind::kPtr:
      return "ptr";
    case Kind::kStruct:
      return "struct";
    case Kind::kInterface:
      return "interface";
  }
  // Reached only by a value outside the enumerators listed above, since each of those returns its
  // own name.
  return "invalid";
}

bool IsSignedInt(Kind kind) {
  return kind == Kind::kInt || kind == Kind::kInt8 || kind == Kind::kInt16 ||
         kind == Kind::kInt32 || kind == Kind::kInt64;
}

bool IsUnsignedInt(Kind kind) {
  return kind == Kind::kUint || kind == Kind::kUint8 || kind == Kind::kUint16 ||
         kind == Kind::kUint32 || kind == Kind::kUint64 || kind == Kind::kUintptr;
}

bool IsFloat(Kind kind) { return kind == Kind::kFloat32 || kind == Kind::kFloat64; }

int KindBits(Kind kind) {
  switch (kind) {
    case Kind::kInt8:
    case Kind::kUint8:
      return 8;
    case Kind::kInt16:
    case Kind::kUint16:
      return 16;
    case Kind::kInt32:
    case Kind::kUint32:
    case Kind::kFloat32:
      return 32;
    // Int and Uint share the 64-bit width of their sized neighbours although they keep kinds and
    // names of their own.
    case Kind::kInt:
    case Kind::kInt64:
    case Kind::kUint:
    case Kind::kUint64:
    case Kind::kUintptr:
    case Kind::kFloat64:
      return 64;
    default:
      // Zero marks a kind without a numeric width, such as a bool, string or struct.
      return 0;
  }
}

}  // namespace peldor::base::reflect
