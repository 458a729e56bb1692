/*
 * Turns object contents from the property collector into typed records by walking type
 * descriptions at run time. For each content, missing properties are checked first, then the
 * kind's table is fetched or built, a new record is made, its reference is set and each property
 * value is assigned along its field path. LoadObjectContent then copies the finished record, or
 * the part of it that the destination wants, into the caller's storage. The shared state is the
 * table cache, guarded by typeInfoLock; tables are not changed once they are in it.
 */
#include "torvane/dal25/mo/loader.h"

#include <mutex>
#include <shared_mutex>

#include "base/gofmt/quote.h"
#include "base/reflect/registry.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/copy.h"
#include "torvane/dal25/mo/kinds.h"
#include "torvane/dal25/soap/dal_fault_error.h"
#include "torvane/dal25/types/held.h"

namespace peldor::torvane::dal25::mo {
namespace {

namespace reflect = base::reflect;
using base::Error;
using reflect::Kind;
using reflect::Type;
using reflect::Value;

std::shared_mutex typeInfoLock;
std::map<std::string, std::shared_ptr<const typeInfo>, std::less<>> typeInfoMap;

// Removes one level of pointer only.
const Type* Unwrap(const Type* t) { return t->kind == Kind::kPtr ? t->elem : t; }

// The XML element name of a data record's field: the first comma-separated part of its tag.
std::string ElementName(const reflect::Field& f) {
  std::optional<std::string> xml = f.tag.Lookup("xml");
  if (!xml) return "";
  // With no comma, find returns npos and the whole tag is taken; a tag such as ",omitempty" gives
  // an empty name, and buildName then skips the field.
  std::string name = xml->substr(0, xml->find(','));
  // A namespace-qualified name ("ns local") names its element by the local part.
  if (auto space = name.rfind(' '); space != std::string::npos) name = name.substr(space + 1);
  return name;
}

// Walks the record depth first, extending the dotted name and the index path together. If field 3
// is named "summary" and field 1 of its record "config", the table gets "summary" at {3} and
// "summary.config" at {3, 1}.
Error buildName(typeInfo& ti, const Type* k, const std::string& prefix,
                const std::vector<std::size_t>& fpath) {
  k = Unwrap(k);
  if (k->kind != Kind::kStruct) return Error::New("need struct");
  for (const reflect::Field& f : k->fields) {
    std::vector<std::size_t> path = fpath;
    path.push_back(f.index);
    // An embedded base adds a step to the path but nothing to the name, so inherited properties
    // are addressed as if declared on the kind itself.
    if (f.embedded) {
      if (Error err = buildName(ti, f.type, prefix, path)) return err;
      continue;
    }
    // The object's own reference arrives outside the property list, so its path is kept apart from
    // props.
    if (f.name == "Self" && f.type == reflect::TypeOf<types::ManagedObjectReference>()) {
      ti.self = path;
      continue;
    }
    // The "mo" tag wins over the XML element name; a field with neither is not addressable.
    std::string tag = f.tag.Lookup("mo").value_or("");
    if (tag.empty()) tag = ElementName(f);
    if (tag.empty()) continue;
    std::string name = prefix.empty() ? tag : prefix + "." + tag;
    ti.props[name] = path;
    const Type* form = Unwrap(f.type);
    // References, times and records without fields are leaves: they are assigned whole and get no
    // dotted names below them. Lists are not entered either, as their form is not a struct.
    if (form->kind == Kind::kStruct && form != reflect::TypeOf<types::ManagedObjectReference>() &&
        !form->is_time && !form->fields.empty()) {
      if (Error err = buildName(ti, form, name, path)) return err;
    }
  }
  return {};
}

base::Result<std::shared_ptr<const typeInfo>> build(const Type* k) {
  auto ti = std::make_shared<typeInfo>();
  ti->typ = k;
  if (Error err = buildName(*ti, k, "", {})) return {nullptr, err};
  return {std::move(ti), {}};
}

// The field at `path` of the record `v`; absent optional records on the way are created.
Value Walk(Value v, const std::vector<std::size_t>& path) {
  // A pointer is followed before each step but not after the last, so an optional field is
  // returned as the pointer itself and assignValue decides whether to clear or fill it.
  for (std::size_t i : path) {
    if (v.kind() == Kind::kPtr) v = v.Elem();
    v = v.Field(i);
  }
  return v;
}

// The type's name for messages: its declared name, or its form word for plain values; empty for
// lists and references.
std::string KindName(const Type* t) {
  if (t->kind == Kind::kSlice || t->kind == Kind::kPtr) return "";
  return t->name;
}

std::string FormWord(const Type* t) { return std::string(reflect::KindName(t->kind)); }

bool IsNumber(Kind k) {
  return reflect::IsSignedInt(k) || reflect::IsUnsignedInt(k) || reflect::IsFloat(k);
}

// Both sides must be numbers, since the final branches treat whatever is neither float nor signed
// as unsigned. Values pass through the widest type of their family: 3.9 going to an integer
// becomes 3, and -1 going to an unsigned field reaches set_uint as 2^64 - 1.
void ConvertNumber(Value dst, Value src) {
  const Type* d = dst.type();
  const Type* s = src.type();
  if (reflect::IsFloat(s->kind)) {
    double f = s->ops.get_float(src.ptr());
    if (reflect::IsFloat(d->kind))
      d->ops.set_float(dst.ptr(), f);
    else if (reflect::IsSignedInt(d->kind))
      d->ops.set_int(dst.ptr(), static_cast<int64_t>(f));
    else
      d->ops.set_uint(dst.ptr(), static_cast<uint64_t>(f));
    return;
  }
  if (reflect::IsSignedInt(s->kind)) {
    int64_t n = s->ops.get_int(src.ptr());
    if (reflect::IsFloat(d->kind))
      d->ops.set_float(dst.ptr(), static_cast<double>(n));
    else if (reflect::IsSignedInt(d->kind))
      d->ops.set_int(dst.ptr(), n);
    else
      d->ops.set_uint(dst.ptr(), static_cast<uint64_t>(n));
    return;
  }
  uint64_t n = s->ops.get_uint(src.ptr());
  if (reflect::IsFloat(d->kind))
    d->ops.set_float(dst.ptr(), static_cast<double>(n));
  else if (reflect::IsSignedInt(d->kind))
    d->ops.set_int(dst.ptr(), static_cast<int64_t>(n));
  else
    d->ops.set_uint(dst.ptr(), n);
}

// Whether `t` is a polymorphic family (a named interface that not every type satisfies).
bool IsFamily(const Type* t) { return t->kind == Kind::kInterface && !t->any; }

// Tries the fits in order: nil, list wrapper, family member, same type, dynamic value, number,
// then string or bool. The early steps may replace target or v by what they point to or contain,
// so later tests see the adjusted pair.
Error assignValue(const types::AnyType& val, Value target) {
  if (val.IsNil()) {
    target.SetZero();
    return {};
  }
  Value v(val.type(), val.value());
  if (target.kind() == Kind::kPtr) {
    // Clearing first makes Elem create a new record instead of writing into one already held.
    target.type()->ops.set_nil(target.ptr());
    target = target.Elem();
  }
  if (target.kind() == Kind::kSlice && v.kind() != Kind::kSlice) {
    if (v.kind() == Kind::kPtr) v = v.Elem();
    const std::string& name = v.type()->name;
    // Lists arrive wrapped in a record with a field named after the element: for
    // "ArrayOfManagedObjectReference" the 7 letters of "ArrayOf" are dropped and the field
    // "ManagedObjectReference" supplies the list.
    if (auto at = name.find("ArrayOf"); at != std::string::npos) {
      std::string member = name.substr(at + 7);
      const reflect::Field* f = v.type()->FieldNamed(member);
      if (f == nullptr) {
        return Error::New("expected " + name.substr(at) + " type to have field " + member);
      }
      v = v.Field(f->index);
    }
  }
  if (IsFamily(target.type()) && !reflect::Implements(v.type(), target.type())) {
    // A plain record may fail the interface test while a pointer to it passes, so the pointer type
    // is tried before giving up.
    const Type* ref = v.kind() == Kind::kStruct ? v.type()->pointer : nullptr;
    if (ref == nullptr || !reflect::Implements(ref, target.type())) {
      return Error::New("type " + v.type()->name + " doesn't implement " + target.type()->name);
    }
    // Family members are held by reference: a new copy of the record.
    std::shared_ptr<void> holder = ref->New();
    if (Error err = CopyValue(v.type(), ref->ops.deref(holder.get()), v.ptr())) return err;
    static_cast<reflect::Interface*>(target.ptr())->Set(ref, std::move(holder));
    return {};
  } else if (target.kind() == Kind::kStruct && v.kind() == Kind::kPtr &&
             v.type()->elem->kind == Kind::kStruct) {
    v = v.Elem();
  }

  const Type* t = target.type();
  if (v.type() == t) return CopyValue(t, target.ptr(), v.ptr());
  if (t->kind == Kind::kInterface && (t->any || reflect::Implements(v.type(), t))) {
    std::shared_ptr<void> copy = v.type()->New();
    if (Error err = CopyValue(v.type(), copy.get(), v.ptr())) return err;
    static_cast<reflect::Interface*>(target.ptr())->Set(v.type(), std::move(copy));
    return {};
  }
  if (IsNumber(t->kind) && IsNumber(v.kind())) {
    ConvertNumber(target, v);
    return {};
  }
  // Reached when the types differ but the form is the same, as with a named string type going into
  // a plain string.
  if (t->kind == v.kind() && (t->kind == Kind::kString || t->kind == Kind::kBool)) {
    return CopyValue(t, target.ptr(), v.ptr());
  }
  return Error::New("cannot assign " + base::gofmt::Quote(KindName(t)) + " (" + FormWord(t) +
                    ") to " + base::gofmt::Quote(KindName(v.type())) + " (" + FormWord(v.type()) +
                    ")");
}

// Loads `o` into `object`, a new record of the table's kind.
Error LoadInto(const typeInfo& ti, const types::ObjectContent& o, void* object) {
  Value record(ti.typ, object);
  if (Error err = CopyValue(reflect::TypeOf<types::ManagedObjectReference>(),
                            Walk(record, ti.self).ptr(), &o.Obj)) {
    return err;
  }
  for (const types::DynamicProperty& p : o.PropSet) {
    auto it = ti.props.find(p.Name);
    if (it == ti.props.end()) continue;
    if (Error err = assignValue(p.Val, Walk(record, it->second))) return err;
  }
  return {};
}

// The error of the first missing property that counts, or none.
Error MissingError(const types::ObjectContent& o) {
  for (const types::MissingProperty& m : o.MissingSet) {
    // These two paths may be missing on a virtual machine without failing the load; the scan goes
    // on to the next entry.
    if (o.Obj.Type == "VirtualMachine" &&
        (m.Path == "environmentBrowser" || m.Path == "alarmActionsEnabled")) {
      continue;
    }
    return soap::NewDalFaultError(m.Fault.Fault);
  }
  return {};
}

// Appends a zero element to the list `list` and returns it.
Value Append(Value list) {
  const Type* t = list.type();
  std::size_t n = t->ops.len(list.ptr());
  t->ops.resize(list.ptr(), n + 1);
  // The element's address is taken after the resize because growing can move the storage, so a
  // Value from an earlier Append must not be kept.
  return Value(t->elem, t->ops.index(list.ptr(), n));
}

Error NotOfKind(const Type* loaded, const Type* wanted) {
  return Error::New("cannot load a " + loaded->name + " into a " + wanted->name +
                    ": it is neither of that kind nor built on it");
}

}  // namespace

// Hits need only the shared lock, which is released before building because the exclusive lock
// below could not be taken while it is held. Two threads may build the same table at once; the
// later one replaces the entry, and the earlier stays alive through its shared_ptr. Failed lookups
// are not cached.
base::Result<std::shared_ptr<const typeInfo>> typeInfoForType(std::string_view kind) {
  {
    std::shared_lock lock(typeInfoLock);
    if (auto it = typeInfoMap.find(kind); it != typeInfoMap.end()) return {it->second, {}};
  }
  RegisterKinds();
  const Type* k = KindType(kind);
  if (k == nullptr) return {nullptr, Error::New("unknown type: " + std::string(kind))};
  auto [ti, err] = build(k);
  if (err) return {nullptr, err};
  std::unique_lock lock(typeInfoLock);
  typeInfoMap[std::string(kind)] = ti;
  return {std::move(ti), {}};
}

base::Result<reflect::Any> ObjectContentToType(const types::ObjectContent& o, bool asReference) {
  // Checked before any record is made, so a missing property that counts yields its fault and no
  // partial object.
  if (Error err = MissingError(o)) return {{}, err};
  auto [ti, err] = typeInfoForType(o.Obj.Type);
  if (err) return {{}, err};
  reflect::Any out;
  if (asReference) {
    const Type* ref = ti->typ->pointer;
    std::shared_ptr<void> holder = ref->New();
    if (Error load_err = LoadInto(*ti, o, ref->ops.deref(holder.get()))) return {{}, load_err};
    out.Set(ref, std::move(holder));
  } else {
    std::shared_ptr<void> record = ti->typ->New();
    if (Error load_err = LoadInto(*ti, o, record.get())) return {{}, load_err};
    out.Set(ti->typ, std::move(record));
  }
  return {std::move(out), {}};
}

Error LoadObjectContent(const std::vector<types::ObjectContent>& content, Value dst) {
  if (!dst) return Error::New("need pointer");
  if (dst.kind() == Kind::kStruct) {
    if (content.empty()) return {};
    if (content.size() > 1) return Error::New("more than 1 result");
    auto [loaded, err] = ObjectContentToType(content[0]);
    if (err) return err;
    // A record of a derived kind can fill a base destination: loading a ClusterComputeResource
    // into a ComputeResource copies just that part.
    void* part = types::FindPart(loaded.type(), loaded.value(), dst.type());
    if (part == nullptr) return NotOfKind(loaded.type(), dst.type());
    return CopyValue(dst.type(), dst.ptr(), part);
  }
  if (dst.kind() != Kind::kSlice) return Error::New("unexpected type");
  const Type* elem = dst.type()->elem;
  for (const types::ObjectContent& o : content) {
    auto [loaded, err] = ObjectContentToType(o);
    if (err) return err;
    if (elem->kind == Kind::kInterface && elem->any) {
      *static_cast<reflect::Interface*>(Append(dst).ptr()) = loaded;
      continue;
    }
    void* part = types::FindPart(loaded.type(), loaded.value(), elem);
    // Tested before Append, so a record of the wrong kind adds no element to the list.
    if (part == nullptr) return NotOfKind(loaded.type(), elem);
    if (Error copy_err = CopyValue(elem, Append(dst).ptr(), part)) return copy_err;
  }
  return {};
}

Error RetrievePropertiesForRequest(const base::Context& ctx, soap::RoundTripper& rt,
                                   const types::RetrieveProperties& req, Value dst) {
  auto [res, err] = methods::RetrieveProperties(ctx, rt, req);
  if (err) return err;
  // An absent answer is treated as an empty one: a single record stays unchanged and a list gains
  // nothing.
  static const std::vector<types::ObjectContent> kNone;
  return LoadObjectContent(res ? res->Returnval : kNone, dst);
}

}  // namespace peldor::torvane::dal25::mo
