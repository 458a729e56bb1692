// TypeOf<T>(): the descriptor of a C++ type (see type.h for how Go types map onto C++), and the
// macros that declare records.
//
// Declaring a record: a plain struct, then PELDOR_RECORD naming its package and listing its
// fields in declaration order, each with its Go tag text:
//
//   struct Resource {
//     std::string Scheme;
//     std::optional<std::vector<std::string>> Items;  // nil-able list: null vs []
//     Meta Meta_;                                      // embedded record (by value)
//   };
//   PELDOR_RECORD(Resource, "types",
//                 PELDOR_FIELD(Scheme, R"(json:"scheme,omitempty")"),
//                 PELDOR_FIELD(Items, R"(json:"items")"),
//                 PELDOR_EMBED(Meta_, ""))
//
// PELDOR_EMBED marks an embedded field (Go's field without a name; its fields are promoted and
// its Go name is its type's name); the member may be a record or a pointer to one.
// PELDOR_BASE(BaseType, tag) embeds a C++ base class at that position in the list. The macro goes
// in the record's own namespace (it defines a function found by argument-dependent lookup).
//
// TypeOf builds each descriptor once, under a process-wide lock, and never changes it after;
// records that refer to themselves through a pointer are fine.
#pragma once

#include <type_traits>

#include "base/reflect/record_decl.h"
#include "base/reflect/type_of_detail.h"

namespace peldor::base::reflect {

template <class T>
const Type* TypeOf() {
  using S = detail::Slot<std::remove_cv_t<T>>;
  if (!S::ready.load(std::memory_order_acquire)) detail::Build<std::remove_cv_t<T>>();
  return &S::type();
}

namespace detail {

template <class Self, auto Member>
void* FieldAddress(void* record) {
  return &(static_cast<Self*>(record)->*Member);
}

template <class Self, class Base>
void* BaseAddress(void* record) {
  return static_cast<Base*>(static_cast<Self*>(record));
}

}  // namespace detail

template <class Self, auto Member>
constexpr FieldDecl MakeField(const char* name, const char* tag, bool embedded = false) {
  using E = typename detail::MemberOf<Self, decltype(Member)>::Type;
  return {name, tag, &TypeOf<E>, &detail::FieldAddress<Self, Member>, embedded};
}

template <class Self, class Base>
constexpr FieldDecl MakeBase(const char* tag) {
  static_assert(std::is_base_of_v<Base, Self>);
  return {"", tag, &TypeOf<Base>, &detail::BaseAddress<Self, Base>, true};
}

}  // namespace peldor::base::reflect

#define PELDOR_RECORD(Type, Pkg, ...)                                                       \
  [[maybe_unused]] inline ::peldor::base::reflect::RecordDecl PeldorDescribe(const Type*) { \
    using PeldorSelf [[maybe_unused]] = Type;                                               \
    return {Pkg, #Type, {__VA_ARGS__}};                                                     \
  }
#define PELDOR_FIELD(member, tag) \
  ::peldor::base::reflect::MakeField<PeldorSelf, &PeldorSelf::member>(#member, tag)
#define PELDOR_EMBED(member, tag) \
  ::peldor::base::reflect::MakeField<PeldorSelf, &PeldorSelf::member>(#member, tag, true)
#define PELDOR_BASE(BaseType, tag) ::peldor::base::reflect::MakeBase<PeldorSelf, BaseType>(tag)
