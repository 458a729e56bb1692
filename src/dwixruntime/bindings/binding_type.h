// BindingType: how a native value (a generated record, a list, a map, a set, a scalar, an
// enumeration value, a point in time, a parsed URI, or a data value carried unchanged) travels
// as a dwix data value, and the definition such values satisfy. The generated bindings build one
// for every record, enumeration, operation input, output and error; the conversions of
// TypeConverter walk a binding type beside a native value, beside a data value, or alone.
//
// Several kinds travel as the same data kind (identifiers, enumerations, date-times and URIs as
// STRING; lists, maps and sets as LIST), so code tells binding types apart by Kind(), never by
// Type(). Binding types are immutable once built and hold no native values: share them freely
// between threads.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/interface.h"
#include "dwixruntime/data/data_definition.h"
#include "dwixruntime/data/struct_definition.h"
#include "dwixruntime/data/struct_value.h"

namespace peldor::dwixruntime::bindings {

// The kind of a binding type. `name` names its implementation type in messages.
struct BindingKind {
  const char* name;
};

inline constexpr BindingKind VoidBindingType{"*bindings.VoidType"};
inline constexpr BindingKind IntegerBindingType{"*bindings.IntegerType"};
inline constexpr BindingKind DoubleBindingType{"*bindings.DoubleType"};
inline constexpr BindingKind BooleanBindingType{"*bindings.BooleanType"};
inline constexpr BindingKind BlobBindingType{"*bindings.BlobType"};
inline constexpr BindingKind StringBindingType{"*bindings.StringType"};
inline constexpr BindingKind SecretBindingType{"*bindings.SecretType"};
inline constexpr BindingKind OpaqueBindingType{"*bindings.OpaqueType"};
inline constexpr BindingKind DateTimeBindingType{"*bindings.DateTimeType"};
inline constexpr BindingKind UriBindingType{"*bindings.UriType"};
inline constexpr BindingKind IdBindingType{"*bindings.IdType"};
inline constexpr BindingKind EnumBindingType{"*bindings.EnumType"};
inline constexpr BindingKind OptionalBindingType{"*bindings.OptionalType"};
inline constexpr BindingKind ListBindingType{"*bindings.ListType"};
inline constexpr BindingKind SetBindingType{"*bindings.SetType"};
inline constexpr BindingKind MapBindingType{"*bindings.MapType"};
inline constexpr BindingKind StructBindingType{"*bindings.StructType"};
inline constexpr BindingKind ErrorBindingType{"*bindings.ErrorType"};
inline constexpr BindingKind DynamicStructBindingType{"*bindings.DynamicStructType"};
inline constexpr BindingKind AnyErrorBindingType{"*bindings.AnyErrorType"};
inline constexpr BindingKind ReferenceBindingType{"*bindings.ReferenceType"};

// The structures whose definition one Definition() call is building, so that a structure met
// again inside itself becomes a reference to its own definition instead of an endless descent.
class DefinitionScope {
 public:
  // A new reference to `name` when its definition is being built further up, else null.
  std::shared_ptr<data::StructRefDefinition> ReferenceIfBuilding(const std::string& name);
  void Begin(const std::string& name);
  // Ends `name`: every reference made to it meanwhile now points at `def`.
  void End(const std::string& name, const std::shared_ptr<const data::StructDefinition>& def);

 private:
  std::map<std::string, std::vector<std::shared_ptr<data::StructRefDefinition>>> building_;
};

class BindingType {
 public:
  virtual ~BindingType() = default;
  // The definition of this type's values, built anew on every call.
  data::DataDefinitionPtr Definition() const;
  // Definition() as part of an enclosing one; composite types pass the scope to their members.
  virtual data::DataDefinitionPtr DefinitionIn(DefinitionScope& scope) const = 0;
  // The data kind the native value travels as.
  virtual data::DataType Type() const = 0;
  virtual const BindingKind& Kind() const = 0;
};

using BindingTypePtr = std::shared_ptr<const BindingType>;

// Builds a binding type; generated code has one per record, and each call builds a new one.
using BindingTypeFunction = std::function<BindingTypePtr()>;

// Checks a finished structure value; no errors when it is valid.
class Validator {
 public:
  virtual ~Validator() = default;
  virtual std::vector<base::Error> Validate(
      const std::shared_ptr<data::StructValue>& value) const = 0;
};

// The outcome of a conversion: the value, or the errors that stopped it.
template <class T>
struct Converted {
  T value{};
  std::vector<base::Error> errors;
};

// Implemented by every generated record and standard-error record, for code that holds a record
// without knowing its type. The conversions never consult it. (Go's GetDataValue__ and GetType__;
// C++ reserves names with two underscores.)
class Structure {
 public:
  virtual ~Structure() = default;
  // The record as a data value, converted with GetType_().
  virtual Converted<data::DataValuePtr> GetDataValue_() const = 0;
  // The record's binding type: a StructType, or an ErrorType for an error record.
  virtual BindingTypePtr GetType_() const = 0;
  // The record as a native value of its own type, for a conversion with another binding than
  // GetType_() (a skeleton converts a returned error with the binding its operation declares).
  // It refers to the record, which must outlive it.
  virtual base::reflect::Any NativeSelf() const = 0;
};

}  // namespace peldor::dwixruntime::bindings
