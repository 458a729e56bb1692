// Interface holders: a field of a Go interface type holds nothing (nil) or one value of any type
// registered as implementing it (registry.h), by value (T) or by reference (*T, held as
// std::shared_ptr<T>). Declare a named interface as
//
//   struct DataObject : reflect::Interface {};
//   PELDOR_INTERFACE(DataObject, "types")
//
// reflect::Any is Go's interface {}; an interface without methods that has a name of its own
// (every type satisfies it) is declared with PELDOR_ANY_INTERFACE instead. Copies share the held
// value, as copies of a Go interface holding a pointer do; holders are not safe to change from
// several threads at once.
#pragma once

#include <memory>

namespace peldor::base::reflect {

struct Type;

class Interface {
 public:
  Interface() = default;

  bool IsNil() const { return type_ == nullptr; }
  const Type* type() const { return type_; }  // nullptr when nil
  void* value() const { return value_.get(); }

  // Holds `value`, an object of type `type` (TypeOf<T>() of the C++ type it points to).
  void Set(const Type* type, std::shared_ptr<void> value) {
    type_ = type;
    value_ = std::move(value);
  }
  void Reset() { Set(nullptr, nullptr); }

 private:
  const Type* type_ = nullptr;
  std::shared_ptr<void> value_;
};

struct Any : Interface {};

// The declaration a PELDOR_INTERFACE makes for TypeOf.
struct InterfaceDecl {
  const char* pkg;
  const char* name;
  bool any = false;  // satisfied by every type
};

}  // namespace peldor::base::reflect

#define PELDOR_INTERFACE(Type, Pkg)                                                            \
  [[maybe_unused]] inline ::peldor::base::reflect::InterfaceDecl PeldorDescribe(const Type*) { \
    return {Pkg, #Type};                                                                       \
  }
#define PELDOR_ANY_INTERFACE(Type, Pkg)                                                        \
  [[maybe_unused]] inline ::peldor::base::reflect::InterfaceDecl PeldorDescribe(const Type*) { \
    return {Pkg, #Type, true};                                                                 \
  }
