// The common part of every managed-object wrapper: the dal25 client and the object's reference
// (with its inventory path when its maker knows it), and the read of an object's properties.
// A wrapper is a plain value; copies share the client. Safe to use from several threads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/value.h"
#include "base/sync/context.h"
#include "torvane/dal25/client.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::object {

namespace types = dal25::types;

class Common {
 public:
  Common() = default;
  Common(std::shared_ptr<dal25::Client> client, types::ManagedObjectReference ref)
      : c(std::move(client)), r(std::move(ref)) {}

  const types::ManagedObjectReference& Reference() const { return r; }
  const std::shared_ptr<dal25::Client>& Client() const { return c; }

  // Reads `paths` (every property when empty) of the object `obj` (not necessarily this
  // wrapper's own) through the property collector of the client's service content, into a
  // managed-object record, a list of them, or a std::vector<types::ObjectContent> (the contents
  // as received).
  base::Error Properties(const base::Context& ctx, const types::ManagedObjectReference& obj,
                         const std::vector<std::string>& paths, base::reflect::Value dst) const;
  template <class T>
  base::Error Properties(const base::Context& ctx, const types::ManagedObjectReference& obj,
                         const std::vector<std::string>& paths, T* dst) const {
    return Properties(ctx, obj, paths,
                      dst ? base::reflect::Value::Of(*dst) : base::reflect::Value());
  }

  std::string InventoryPath;

 protected:
  std::shared_ptr<dal25::Client> c;
  types::ManagedObjectReference r;
};

}  // namespace peldor::torvane::object
