// Run-time descriptors of the types a record can hold: what the JSON codec, the XML codec, the
// dwix converter and the property loader walk instead of hand-written code per record.
//
// A Type is built once per C++ type by TypeOf<T>() (type_of.h) and lives for the whole process;
// after TypeOf returns, a descriptor is immutable and safe to read from any thread. Operations
// take untyped pointers to objects of the described C++ type; the caller guarantees the object
// is of that type (Value in value.h pairs the two so callers rarely touch these directly).
//
// How Go's types map onto C++ here:
//   bool, std::int8_t..std::int64_t, std::uint8_t..std::uint64_t, float, double, std::string:
//       the Go types of the same names (float32, float64, string).
//   reflect::Int / reflect::Uint (long long / unsigned long long): Go's int and uint.
//   base::Time: Go's time.Time.
//   std::vector<T>: []T, never nil (an empty one is written []); std::vector<std::uint8_t> is
//       []byte. std::array<T, N>: [N]T. std::map<K, V>: map[K]V, never nil.
//       std::set<K>: map[K]struct {}.
//   std::optional<std::vector<T>>, std::optional<std::map<K, V>>, std::optional<std::set<K>>:
//       the same slice or map, but able to be nil: std::nullopt is null, an empty one is
//       [] or {}. The kind stays "slice" / "map".
//   std::optional<T> for any other T, std::shared_ptr<T>, std::unique_ptr<T>: *T (kind "ptr").
//       std::optional is the usual form; shared_ptr/unique_ptr serve records that refer to
//       their own type.
//   reflect::Uintptr: Go's uintptr (no C++ integer type is left to carry that kind).
//   A record declared with PELDOR_RECORD (type_of.h): a Go struct. A TextEnum declared with
//   PELDOR_ENUM: a named string type. An Interface declared with PELDOR_INTERFACE: a named
//   interface; reflect::Any is interface {}.
//   std::shared_ptr<C> of a class declared with PELDOR_HANDLE (handle.h): a named interface that
//   codecs never enter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/kind.h"
#include "base/reflect/tag.h"

namespace peldor::base::reflect {

struct Type;

// Names one kind of codec hook (hooks.h); codecs compare hooks by the key's address.
struct HookKey {
  const char* name;
};

// A codec-specific operation a type offers: the key of its kind and the codec's table of
// function pointers for this type.
struct Hook {
  const HookKey* key = nullptr;
  const void* ops = nullptr;
};

struct Field {
  std::string name;  // the Go field name; for an embedded field, the name of its type
  const Type* type = nullptr;
  Tag tag;
  bool embedded = false;                 // declared without a name: its fields are promoted
  bool exported = true;                  // Go's public: the name starts with an upper-case letter
  size_t index = 0;                      // position in the record
  void* (*get)(void* record) = nullptr;  // address of the field inside a record object
};

// Operations on an object of the described type. Only those that fit the kind are set.
struct TypeOps {
  std::shared_ptr<void> (*make)() = nullptr;  // a new zero value
  void (*set_zero)(void*) = nullptr;

  int64_t (*get_int)(const void*) = nullptr;
  void (*set_int)(void*, int64_t) = nullptr;
  uint64_t (*get_uint)(const void*) = nullptr;
  void (*set_uint)(void*, uint64_t) = nullptr;
  double (*get_float)(const void*) = nullptr;
  void (*set_float)(void*, double) = nullptr;
  bool (*get_bool)(const void*) = nullptr;
  void (*set_bool)(void*, bool) = nullptr;
  std::string* (*text)(void*) = nullptr;  // string kinds: the held text

  // Pointers and nilable slices/maps.
  bool (*is_nil)(const void*) = nullptr;
  void (*set_nil)(void*) = nullptr;
  void* (*deref)(void*) = nullptr;  // pointers: the pointee, allocating a zero one when nil

  // Slices and arrays (on the outer object; a nil slice has length 0).
  size_t (*len)(const void*) = nullptr;
  void* (*index)(void*, size_t) = nullptr;
  void (*resize)(void*, size_t) = nullptr;  // slices only; makes a nil slice present

  // Maps (on the outer object). for_each visits entries in key order.
  void (*for_each)(const void*,
                   const std::function<void(const void* key, const void* value)>&) = nullptr;
  void* (*insert)(void*, const void* key) = nullptr;  // the value slot for key; makes map present
  void (*clear)(void*) = nullptr;                     // present and empty

  // Interface holders.
  const Type* (*dyn_type)(const void*) = nullptr;  // the held value's type, nullptr when empty
  void* (*dyn_value)(const void*) = nullptr;
  void* (*emplace)(void*, const Type*) = nullptr;  // hold a new zero value of that type

  // Types with a text form: a `Result<std::string> MarshalText() const` member and an
  // `Error UnmarshalText(std::string_view)` member. Codecs that know text forms write and read
  // such a value as its text instead of walking it.
  Result<std::string> (*marshal_text)(const void*) = nullptr;
  Error (*unmarshal_text)(void*, std::string_view) = nullptr;
};

struct Type {
  Kind kind = Kind::kStruct;
  std::string name;            // declared name ("int32", "Resource"); empty for unnamed types
  std::string pkg;             // package of a declared type ("types", "time"); empty for built-ins
  const Type* elem = nullptr;  // pointee, element or map value
  const Type* key = nullptr;   // map key
  size_t len = 0;              // array length
  bool nilable = false;        // a slice or map that can be nil
  bool is_time = false;        // base::Time
  bool any = false;            // an interface every type satisfies (interface {} or one declared
                               // with PELDOR_ANY_INTERFACE)
  std::vector<Hook> hooks;     // codec hooks the type offers (hooks.h)
  std::vector<Field> fields;   // records, in declaration order
  const Type* pointer = nullptr;  // records: *T, held as std::shared_ptr<T> (Go's reference)
  TypeOps ops;

  // The package-qualified type text as Go prints it: "types.Resource", "*types.Resource",
  // "[]string", "map[string]int", "[4]uint8", "interface {}".
  std::string String() const;
  int Bits() const { return KindBits(kind); }
  bool IsBytes() const { return (kind == Kind::kSlice) && elem->kind == Kind::kUint8; }
  std::shared_ptr<void> New() const { return ops.make(); }
  // The field declared with this exact name (not promoted ones), or nullptr.
  const Field* FieldNamed(std::string_view field_name) const;
  // The operations table of the hook with that key, or nullptr when the type offers none.
  const void* FindHook(const HookKey& wanted) const;
};

}  // namespace peldor::base::reflect
