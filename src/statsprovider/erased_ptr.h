// Holders of a std::shared_ptr to a value whose type belongs to a package this one may not know
// (an inventory record, a stream's queue): the package that fills a holder and the one that
// reads it agree on the type; the holder checks it. Get<T>() gives the pointer only when the
// holder was filled with a pointer to exactly T (const aside), else null; an empty pointer
// counts as none.
//
//   statsprovider::Attributes attrs = std::make_shared<const slthelper::Host>(host);
//   if (auto host = attrs.Get<slthelper::Host>()) ...   // the record
//   attrs.Get<slthelper::Obs>();                         // null
//
// Copies share the pointee. A holder is a plain value: safe to read from several threads, not
// to change from several at once.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace peldor::statsprovider {

// kConst: the pointee is read-only through the holder (Get<T> gives std::shared_ptr<const T>).
template <bool kConst>
class ErasedPtr {
  template <class T>
  using Held = std::conditional_t<kConst, const T, T>;

 public:
  ErasedPtr() = default;
  ErasedPtr(std::nullptr_t) noexcept {}  // NOLINT: an empty holder wherever a pointer may be
  template <class T>
  ErasedPtr(std::shared_ptr<T> ptr) noexcept  // NOLINT: filled like the pointer it holds
      : type_(ptr ? &typeid(T) : nullptr), ptr_(std::move(ptr)) {}

  template <class T>
  std::shared_ptr<Held<T>> Get() const noexcept {
    if (type_ == nullptr || *type_ != typeid(T)) return nullptr;
    return std::static_pointer_cast<Held<T>>(ptr_);
  }

  // False for an empty holder.
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

 private:
  const std::type_info* type_ = nullptr;
  std::shared_ptr<Held<void>> ptr_;
};

// A provider's attributes record, as the provider manager knows it and the pool hands it to the
// factory of its kind (ProxyFactory::ByObj): in use one of the inventory's endpoint records
// (slthelper::Host for "HOST", Obs, Naxt, Durv, PeldorSLTSA), read-only.
using Attributes = ErasedPtr<true>;

// One of a stream's queues (StreamHandler in stream.h), whose element type the provider kind
// fixes.
using StreamQueue = ErasedPtr<false>;

}  // namespace peldor::statsprovider
