// Reaching into device holders, shared by the device list's files: the record type a holder
// holds or names, kind tests, parts to change in place, new holders, random keys and the short
// names of record types. Only for the device list's own files.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

#include "base/errors/panic.h"
#include "base/reflect/type.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/held.h"
#include "torvane/object/device_tables.h"
#include "torvane/object/virtual_device_list.h"
#include "util/process_random.h"

namespace peldor::torvane::object::device_parts {

namespace reflect = base::reflect;

// The record type a holder holds or names (through a reference, even an empty one); nullptr for
// an empty holder.
inline const reflect::Type* RecordType(const reflect::Interface& held) {
  const reflect::Type* t = held.type();
  if (t != nullptr && t->kind == reflect::Kind::kPtr) t = t->elem;
  return t;
}

inline bool IsA(const reflect::Interface& held, const reflect::Type* kind) {
  return !held.IsNil() && types::FindPart(held.type(), held.value(), kind) != nullptr;
}

template <class T>
inline bool IsA(const reflect::Interface& held) {
  return IsA(held, reflect::TypeOf<T>());
}

// The part of kind T of the held record, to change in place; nullptr when it has none.
template <class T>
T* MutablePart(const reflect::Interface& held) {
  if (held.IsNil()) return nullptr;
  return static_cast<T*>(types::FindPart(held.type(), held.value(), reflect::TypeOf<T>()));
}

// The part of kind T, which the caller's holder must have: a holder of another kind is a
// programming error, as passing a record of the wrong type would be.
template <class T>
T& RequiredPart(const reflect::Interface& held, std::string_view role) {
  T* part = MutablePart<T>(held);
  if (part == nullptr) {
    throw base::Panic(std::string(role) + " must be a " + reflect::TypeOf<T>()->name + ", not " +
                      (held.IsNil() ? std::string("nil") : RecordType(held)->String()));
  }
  return *part;
}

// The held record of exactly the kind T as a shared reference (a record held by value is
// copied); nullptr for a record of another kind.
template <class T>
std::shared_ptr<T> SharedRecord(const reflect::Interface& held) {
  if (held.type() == reflect::TypeOf<std::shared_ptr<T>>()) {
    return *static_cast<const std::shared_ptr<T>*>(held.value());
  }
  if (held.type() == reflect::TypeOf<T>()) {
    return std::make_shared<T>(*static_cast<const T*>(held.value()));
  }
  return nullptr;
}

template <class T>
inline Device NewDevice(std::shared_ptr<T> record) {
  return types::Held<Device>(std::move(record));
}

template <class T>
types::BaseVirtualDeviceBackingInfo NewBacking(T record) {
  return types::Held<types::BaseVirtualDeviceBackingInfo>(std::make_shared<T>(std::move(record)));
}

// A random key: a 63-bit draw shifted down to its top 32 bits, read as a signed 32-bit number
// and negated, wrapping, so it may have either sign.
inline std::int32_t RandomKey() {
  const auto bits = static_cast<std::uint32_t>(util::ProcessRandom().Int63() >> 31);
  return static_cast<std::int32_t>(0u - bits);
}

// The short name of a record type: deviceNameRegexp's group in lower case, else "device".
inline std::string deviceName(const std::string& type_name) {
  std::smatch m;
  if (!std::regex_search(type_name, m, deviceNameRegexp())) return "device";
  std::string name = m[1].str();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return name;
}

inline std::string DeviceName(const Device& device) {
  const reflect::Type* t = RecordType(device);
  return deviceName(t == nullptr ? std::string() : t->name);
}

inline std::int32_t UnitOf(const types::VirtualDevice& d) { return d.UnitNumber.value_or(0); }

// The devices of `l` of the kind `kind` or of a kind built on it.
inline VirtualDeviceList OfKind(const VirtualDeviceList& l, const reflect::Type* kind) {
  return l.Select([kind](const Device& d) { return IsA(d, kind); });
}

}  // namespace peldor::torvane::object::device_parts
