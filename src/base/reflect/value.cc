/*
 * Turns fields and pointees of a described object into further Values, which refer to the object's
 * own memory and copy nothing. FieldByName first asks FindField, which reads descriptors only, for
 * a path of positions, then walks that path over the live object with Field and Elem.
 */
#include "base/reflect/value.h"

#include <fmt/format.h>

namespace peldor::base::reflect {
namespace {

const Type* Deref(const Type* t) { return t->kind == Kind::kPtr ? t->elem : t; }

}  // namespace

Value Value::Field(size_t i) const {
  // at() throws std::out_of_range for a bad position, whereas FieldByName reports failure through
  // its Result.
  const reflect::Field& f = type_->fields.at(i);
  return Value(f.type, f.get(ptr_));
}

Result<Value> Value::FieldByName(std::string_view name) const {
  if (type_->kind != Kind::kStruct) {
    return {{},
            Error::New(fmt::format("reflect: FieldByName of non-struct type {}", type_->String()))};
  }
  std::optional<FieldPath> path = FindField(type_, name);
  if (!path) {
    return {{}, Error::New(fmt::format("reflect: no field {} in type {}", name, type_->String()))};
  }
  Value v = *this;
  for (size_t step = 0; step < path->index.size(); ++step) {
    // Step 0 starts at the record itself; later steps start at an embedded field, which may be a
    // pointer. Nil is tested before Elem, because Elem would allocate the pointee.
    if (step > 0 && v.kind() == Kind::kPtr) {
      if (v.IsNil()) {
        return {{},
                Error::New(fmt::format(
                    "reflect: field {} of type {} is reached through a nil embedded pointer", name,
                    type_->String()))};
      }
      v = v.Elem();
    }
    v = v.Field(path->index[step]);
  }
  return {v, {}};
}

bool Value::IsNil() const { return type_->ops.is_nil != nullptr && type_->ops.is_nil(ptr_); }

Value Value::Elem() const {
  if (type_->kind == Kind::kInterface) {
    return Value(type_->ops.dyn_type(ptr_), type_->ops.dyn_value(ptr_));
  }
  return Value(type_->elem, type_->ops.deref(ptr_));
}

std::optional<FieldPath> FindField(const Type* record, std::string_view name) {
  struct Candidate {
    const Type* type;
    std::vector<size_t> path;
  };
  std::vector<Candidate> level{{record, {}}};
  std::vector<const Type*> visited;
  while (!level.empty()) {
    std::optional<FieldPath> found;
    int matches = 0;
    std::vector<Candidate> next;
    for (const Candidate& c : level) {
      // Skipping types already searched ends the loop for records that embed each other through
      // pointers.
      if (std::find(visited.begin(), visited.end(), c.type) != visited.end()) continue;
      visited.push_back(c.type);
      for (const reflect::Field& f : c.type->fields) {
        std::vector<size_t> path = c.path;
        path.push_back(f.index);
        if (f.name == name) {
          ++matches;
          found = FieldPath{path, &f};
        }
        if (f.embedded && Deref(f.type)->kind == Kind::kStruct) {
          next.push_back({Deref(f.type), std::move(path)});
        }
      }
    }
    if (matches == 1) return found;
    // An ambiguous name ends the search here; a single match further down does not replace it.
    if (matches > 1) return std::nullopt;
    level = std::move(next);
  }
  return std::nullopt;
}

}  // namespace peldor::base::reflect
