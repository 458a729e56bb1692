// Value: a typed reference to an object described by a Type, the handle codecs walk records
// with. It does not own the object: the object must outlive the Value. Not safe to change one
// object through Values from several threads at once.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/type.h"
#include "base/reflect/type_of.h"

namespace peldor::base::reflect {

class Value {
 public:
  Value() = default;
  Value(const Type* type, void* ptr) : type_(type), ptr_(ptr) {}
  template <class T>
  static Value Of(T& object) {
    return Value(TypeOf<T>(), &object);
  }

  explicit operator bool() const { return type_ != nullptr; }
  const Type* type() const { return type_; }
  void* ptr() const { return ptr_; }
  Kind kind() const { return type_->kind; }

  // The object as T when the Value is exactly of type T, else nullptr.
  template <class T>
  T* As() const {
    return type_ == TypeOf<T>() ? static_cast<T*>(ptr_) : nullptr;
  }

  // Records: the field at a position, and a field by its Go name, declared here or promoted
  // from embedded records (Go's rule: the shallowest wins; two at one depth are ambiguous).
  // An unknown or ambiguous name, or a nil embedded pointer on the way, is an error.
  Value Field(size_t i) const;
  Result<Value> FieldByName(std::string_view name) const;

  // Pointers: whether nil, and the pointee (a zero one is allocated when nil).
  bool IsNil() const;
  Value Elem() const;

  void SetZero() const { type_->ops.set_zero(ptr_); }

 private:
  const Type* type_ = nullptr;
  void* ptr_ = nullptr;
};

// Where a field found by name sits: the positions from the outer record through embedded ones.
struct FieldPath {
  std::vector<size_t> index;
  const Field* field = nullptr;
};

// Go's FieldByName over a record type; none when unknown or ambiguous.
std::optional<FieldPath> FindField(const Type* record, std::string_view name);

}  // namespace peldor::base::reflect
