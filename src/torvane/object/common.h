// The base of every managed-object wrapper: the object's reference, the dal25 client every
// operation is sent through (shared by every wrapper made from it, never owned or closed by a
// wrapper) and the object's inventory path, which only String and Name read and which is empty
// unless the wrapper's maker knows it. A wrapper made from a reference the server returned gets
// the client of the object it came from and an empty inventory path.
//
// A wrapper holds no copy of the object's state: every operation asks the server again, and
// failures of the client (transport, status, SOAP faults) are returned unchanged, never retried
// or logged. Wrappers are small values that callers copy freely; they hold no lock, and may be
// used from several threads at once as far as the client allows. SetInventoryPath changes the
// wrapper in place and must not race with readers of the same wrapper.
//
// Every kind of wrapper builds on Common; the kinds and their constructors are in wrappers.h,
// the task wrapper in task.h (which this header includes, as Destroy and Rename return tasks).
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

class Task;

class Common {
 public:
  Common() = default;
  Common(std::shared_ptr<dal25::Client> client, types::ManagedObjectReference ref)
      : c(std::move(client)), r(std::move(ref)) {}

  const types::ManagedObjectReference& Reference() const { return r; }
  const std::shared_ptr<dal25::Client>& Client() const { return c; }

  // The reference as "Type:Value"; with an inventory path, "Type:Value @ path".
  std::string String() const;
  // The last element of the inventory path: "" for no path, "/" for a path of slashes only,
  // "vm" for "/dc1/vm/".
  std::string Name() const;
  void SetInventoryPath(std::string p) { InventoryPath = std::move(p); }

  // The object's "name" as the server reports it now: the first property of the first content
  // that has one; "" and no error when no content has a property. A "name" that is not a text is
  // an error.
  base::Result<std::string> ObjectName(const base::Context& ctx) const;

  // Reads `paths` (every property when empty) of the object `obj` (not necessarily this
  // wrapper's own) through the property collector of the client's service content, into a
  // managed-object record, a list of them, or a std::vector<types::ObjectContent> (the contents
  // as received). Only the named properties are filled.
  base::Error Properties(const base::Context& ctx, const types::ManagedObjectReference& obj,
                         const std::vector<std::string>& paths, base::reflect::Value dst) const;
  template <class T>
  base::Error Properties(const base::Context& ctx, const types::ManagedObjectReference& obj,
                         const std::vector<std::string>& paths, T* dst) const {
    return Properties(ctx, obj, paths,
                      dst ? base::reflect::Value::Of(*dst) : base::reflect::Value());
  }

  // Destroy_Task: the task as soon as the server has accepted it (the object exists until the
  // task has succeeded).
  base::Result<Task> Destroy(const base::Context& ctx) const;
  // Rename_Task with `name`.
  base::Result<Task> Rename(const base::Context& ctx, const std::string& name) const;
  // setCustomValue with `key` and `value`.
  base::Error SetCustomValue(const base::Context& ctx, const std::string& key,
                             const std::string& value) const;

  std::string InventoryPath;

 protected:
  std::shared_ptr<dal25::Client> c;
  types::ManagedObjectReference r;
};

// The wrapper of kind W of `ref` on `client`, with an empty inventory path. Each kind's
// constructor New<Kind>(client, reference) is this function (NewCommon, NewTask, NewFolder, ...).
template <class W>
W New(std::shared_ptr<dal25::Client> client, types::ManagedObjectReference ref) {
  return W(std::move(client), std::move(ref));
}

inline constexpr auto NewCommon = &New<Common>;

}  // namespace peldor::torvane::object

#include "torvane/object/task.h"
