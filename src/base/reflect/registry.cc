/*
 * Keeps one process-wide table of named types and, for each interface type, the list of types that
 * satisfy it. Registration takes the lock exclusively and queries share it, so lookups can run in
 * parallel. The tables hold only pointers to descriptors, and types are compared by address, so
 * each type must have a single descriptor.
 */
#include "base/reflect/registry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace peldor::base::reflect {
namespace {

struct Registry {
  std::shared_mutex mu;
  // The transparent comparator lets find take a string_view without building a std::string.
  std::map<std::string, const Type*, std::less<>> named;
  std::map<const Type*, std::vector<const Type*>> implementers;
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

// Strips one pointer level, so *T is registered and looked up under the name of T.
const Type* Named(const Type* t) { return t->kind == Kind::kPtr ? t->elem : t; }

}  // namespace

void RegisterType(const Type* type) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mu);
  // Registering another type under the same qualified name replaces the earlier one.
  r.named[type->String()] = type;
}

const Type* FindType(std::string_view qualified_name) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mu);
  auto it = r.named.find(qualified_name);
  return it == r.named.end() ? nullptr : it->second;
}

void RegisterImplementer(const Type* iface, const Type* impl) {
  // Must run before the lock below is taken: RegisterType locks the same mutex, which is not
  // recursive, so calling it while holding the lock could deadlock.
  RegisterType(Named(impl));
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mu);
  std::vector<const Type*>& list = r.implementers[iface];
  // Repeated registration has no effect, and the list keeps registration order, so FindImplementer
  // returns the earliest match.
  if (std::find(list.begin(), list.end(), impl) == list.end()) list.push_back(impl);
}

const Type* FindImplementer(const Type* iface, std::string_view name) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mu);
  auto it = r.implementers.find(iface);
  if (it == r.implementers.end()) return nullptr;
  for (const Type* impl : it->second) {
    if (Named(impl)->name == name) return impl;
  }
  return nullptr;
}

bool Implements(const Type* t, const Type* iface) {
  if (iface->kind != Kind::kInterface) return false;
  if (iface->any) return true;
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mu);
  auto it = r.implementers.find(iface);
  if (it == r.implementers.end()) return false;
  const std::vector<const Type*>& list = it->second;
  if (std::find(list.begin(), list.end(), t) != list.end()) return true;
  // A pointer to a record that satisfies the interface by value satisfies it too.
  return t->kind == Kind::kPtr && std::find(list.begin(), list.end(), t->elem) != list.end();
}

std::vector<const Type*> Implementers(const Type* iface) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mu);
  auto it = r.implementers.find(iface);
  // Returns a copy, so the caller can go through it after the lock is released.
  return it == r.implementers.end() ? std::vector<const Type*>{} : it->second;
}

}  // namespace peldor::base::reflect
