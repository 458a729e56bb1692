/*
 * Gives wrappers their text forms, property reads and plain server calls. String and Name work
 * from the wrapper's own fields and send nothing. ObjectName reads through Properties, which asks
 * the default collector of the shared client, while Destroy, Rename and SetCustomValue pass the
 * wrapper itself to Plain, whose second template argument selects the form of the result.
 */
#include "torvane/object/common.h"

#include "base/reflect/type.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/property_collector.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"
#include "torvane/property/collector.h"

namespace peldor::torvane::object {

std::string Common::String() const {
  if (InventoryPath.empty()) return r.String();
  return r.String() + " @ " + InventoryPath;
}

std::string Common::Name() const {
  if (InventoryPath.empty()) return "";
  std::string_view p = InventoryPath;
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  if (p.empty()) return "/";
  // Without a slash, find_last_of gives npos and npos + 1 wraps to 0, so "ds1" is returned whole.
  // In "/dc1/vm" the last slash is at 4, so the text from 5, "vm", is returned.
  return std::string(p.substr(p.find_last_of('/') + 1));
}

base::Result<std::string> Common::ObjectName(const base::Context& ctx) const {
  std::vector<types::ObjectContent> contents;
  if (base::Error err = Properties(ctx, r, {"name"}, &contents)) return {"", err};
  for (const types::ObjectContent& content : contents) {
    if (content.PropSet.empty()) continue;
    const types::AnyType& val = content.PropSet.front().Val;
    if (val.type() != base::reflect::TypeOf<std::string>()) {
      return {"", base::Error::New(r.String() + " name is a " +
                                   (val.IsNil() ? std::string("nil") : val.type()->name) +
                                   ", not a string")};
    }
    // The cast relies on the type check above, and the string is copied out because `contents`
    // ends with this call.
    return {*static_cast<const std::string*>(val.value()), {}};
  }
  return {"", {}};
}

base::Error Common::Properties(const base::Context& ctx, const types::ManagedObjectReference& obj,
                               const std::vector<std::string>& paths,
                               base::reflect::Value dst) const {
  return property::DefaultCollector(c).Retrieve(ctx, {obj}, paths, dst);
}

base::Result<Task> Common::Destroy(const base::Context& ctx) const {
  return Plain<dal25::methods::Destroy_Task, AsTask>(ctx, *this);
}

base::Result<Task> Common::Rename(const base::Context& ctx, const std::string& name) const {
  return Plain<dal25::methods::Rename_Task, AsTask>(ctx, *this, name);
}

base::Error Common::SetCustomValue(const base::Context& ctx, const std::string& key,
                                   const std::string& value) const {
  return Plain<dal25::methods::SetCustomValue, AsNone>(ctx, *this, key, value);
}

}  // namespace peldor::torvane::object
