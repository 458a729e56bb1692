// The type of a metadata field: a primitive, a generic (optional, list, set, map) over further
// types, or a reference to a user-defined structure.
#pragma once

#include <memory>
#include <string>

namespace peldor::dwixruntime::metadata::info {

class StructureInfo;

// The primitive kinds, matched by their upper-case text; 0 for a text that names none.
enum PrimitiveType : int {
  VOID = 1,
  INTEGER = 2,
  DOUBLE = 3,
  BOOLEAN = 4,
  BLOB = 5,
  STRING = 6,
  ERROR = 7,
  OPTIONAL = 8,
  LIST = 9,
  STRUCTURE = 10,
  OPAQUE = 11,
  SECRET = 12,
  STRUCTURE_REF = 13,
  DYNAMIC_STRUCTURE = 14,
  ANY_ERROR = 15,
  ID = 16,
};

// The primitive kind of an upper-case text ("STRING" 6); 0 for any other text.
PrimitiveType PrimitiveTypeOf(std::string_view upperText);

class TypeInfo {
 public:
  virtual ~TypeInfo() = default;
  virtual std::string Name() const = 0;
};

using TypeInfoPtr = std::shared_ptr<const TypeInfo>;

class GenericTypeInfo final : public TypeInfo {
 public:
  std::string Name() const override { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  bool IsList() const { return isList_; }
  void SetIsList(bool v) { isList_ = v; }
  bool IsOptional() const { return isOptional_; }
  void SetIsOptional(bool v) { isOptional_ = v; }
  bool IsSet() const { return isSet_; }
  void SetIsSet(bool v) { isSet_ = v; }
  bool IsMap() const { return isMap_; }
  void SetIsMap(bool v) { isMap_ = v; }
  const TypeInfoPtr& ElementType() const { return elementType_; }
  void SetElementType(TypeInfoPtr t) { elementType_ = std::move(t); }
  const TypeInfoPtr& MapKeyType() const { return mapKeyType_; }
  void SetMapKeyType(TypeInfoPtr t) { mapKeyType_ = std::move(t); }
  const TypeInfoPtr& MapValueType() const { return mapValueType_; }
  void SetMapValueType(TypeInfoPtr t) { mapValueType_ = std::move(t); }

 private:
  std::string name_;
  bool isList_ = false;
  bool isOptional_ = false;
  bool isSet_ = false;
  bool isMap_ = false;
  TypeInfoPtr elementType_;
  TypeInfoPtr mapKeyType_;
  TypeInfoPtr mapValueType_;
};

class PrimitiveTypeInfo final : public TypeInfo {
 public:
  std::string Name() const override { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  info::PrimitiveType PrimitiveType() const { return primitiveType_; }
  void SetPrimitiveType(info::PrimitiveType t) { primitiveType_ = t; }

 private:
  std::string name_;
  info::PrimitiveType primitiveType_ = static_cast<info::PrimitiveType>(0);
};

// A reference to a structure by name. The structure is the one read earlier from the same file,
// or null when there was none; it is owned by the component it was read into, which outlives
// every reference to it.
class UserDefinedTypeInfo final : public TypeInfo {
 public:
  UserDefinedTypeInfo(std::string name, const info::StructureInfo* structureInfo)
      : name_(std::move(name)), structureInfo_(structureInfo) {}
  std::string Name() const override { return name_; }
  const info::StructureInfo* StructureInfo() const { return structureInfo_; }

 private:
  std::string name_;
  const info::StructureInfo* structureInfo_;
};

}  // namespace peldor::dwixruntime::metadata::info
