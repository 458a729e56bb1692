/*
 * Turns a binding type into the definition of its data values by a recursive walk, followed by one
 * pass that resolves references. Convert picks a branch by kind, leaves its result in out_ and
 * returns only errors, so a helper must read out_ before it converts anything else. Structures are
 * tracked by name: one met again inside itself becomes a reference, which gets its target once the
 * walk is over. The converter holds the state of a single call and is not reused.
 */
#include <set>
#include <string>

#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/bindings/type_converter.h"
#include "dwixruntime/data/reference_resolver.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/l10n/error.h"

namespace peldor::dwixruntime::bindings {
namespace {

using data::DataDefinitionPtr;

// One ConvertToDataDefinition call: the finished structures by name, the references made, and
// the names whose conversion has started.
class BindingTypeToDataDefinitionConverter {
 public:
  // Simple kinds are matched by the address of their kind token, which is unique because the
  // tokens are inline constants. A null type is an error at any depth, for example a list without
  // an element type.
  std::vector<base::Error> Convert(const BindingTypePtr& t) {
    if (t == nullptr) return {l10n::NewRuntimeErrorNoParam("dwix.bindings.typeconverter.nil.type")};
    const BindingKind* kind = &t->Kind();
    if (kind == &VoidBindingType) return Done(std::make_shared<data::VoidDefinition>());
    if (kind == &IntegerBindingType) return Done(std::make_shared<data::IntegerDefinition>());
    if (kind == &DoubleBindingType) return Done(std::make_shared<data::DoubleDefinition>());
    if (kind == &BooleanBindingType) return Done(std::make_shared<data::BooleanDefinition>());
    if (kind == &BlobBindingType) return Done(std::make_shared<data::BlobDefinition>());
    if (kind == &SecretBindingType) return Done(std::make_shared<data::SecretDefinition>());
    if (kind == &OpaqueBindingType) return Done(std::make_shared<data::OpaqueDefinition>());
    if (kind == &AnyErrorBindingType) return Done(std::make_shared<data::AnyErrorDefinition>());
    if (kind == &DynamicStructBindingType) return Done(data::NewDynamicStructDefinition());
    if (kind == &StringBindingType || kind == &IdBindingType || kind == &EnumBindingType ||
        kind == &DateTimeBindingType || kind == &UriBindingType) {
      return Done(std::make_shared<data::StringDefinition>());
    }
    if (auto o = BindingAs<OptionalType>(t)) {
      if (auto errs = Convert(o->ElementType()); !errs.empty()) return errs;
      return Done(std::make_shared<data::OptionalDefinition>(out_));
    }
    if (auto l = BindingAs<ListType>(t)) return List(l->ElementType());
    if (auto s = BindingAs<SetType>(t)) return List(s->ElementType());
    if (auto m = BindingAs<MapType>(t)) return Map(*m);
    if (auto s = BindingAs<StructType>(t)) return Structure(*s);
    if (auto r = BindingAs<ReferenceType>(t)) {
      // Resolve may build a new object on each call, so recursion is stopped by the structure's
      // name and not by its address. A null target goes through Convert and comes back as the
      // nil-type error.
      BindingTypePtr target = r->Resolve();
      auto s = BindingAs<StructType>(target);
      if (s == nullptr) return Convert(target);
      return Structure(*s);
    }
    if (auto e = BindingAs<ErrorType>(t)) return Error(*e);
    return {l10n::NewRuntimeError("dwix.bindings.typeconverter.invalid.type",
                                  {{"bindingType", kind->name}})};
  }

  std::vector<base::Error> ResolveReferences() { return resolver_.ResolveReferences(); }
  const DataDefinitionPtr& Output() const { return out_; }

 private:
  std::vector<base::Error> Done(DataDefinitionPtr def) {
    out_ = std::move(def);
    return {};
  }

  std::vector<base::Error> List(const BindingTypePtr& element) {
    if (auto errs = Convert(element); !errs.empty()) return errs;
    return Done(std::make_shared<data::ListDefinition>(out_));
  }

  std::vector<base::Error> Map(const MapType& m) {
    if (auto errs = Convert(m.KeyType); !errs.empty()) return errs;
    // Keeps the key's definition before the next Convert overwrites out_. A map from string to
    // integer ends as a list of "map-entry" with key STRING and value INTEGER.
    DataDefinitionPtr key = out_;
    if (auto errs = Convert(m.ValueType); !errs.empty()) return errs;
    // Built directly instead of through Structure, so the shared name "map-entry" is never tracked
    // and maps of different types do not mix.
    return Done(std::make_shared<data::ListDefinition>(data::NewStructDefinition(
        "map-entry", data::FieldDefinitions{{"key", key}, {"value", out_}})));
  }

  std::vector<base::Error> Fields(const BindingFields& fields, data::FieldDefinitions& defs) {
    for (const auto& [name, type] : fields) {
      if (auto errs = Convert(type); !errs.empty()) return errs;
      defs.emplace(name, out_);
    }
    return {};
  }

  // A name is in one of three states: new, finished, or still being walked. Take Node with a field
  // next that is an optional reference to Node: the outer call inserts "Node", the inner one finds
  // it seen but not yet defined and returns a reference, and the outer call then registers the
  // finished definition.
  std::vector<base::Error> Structure(const StructType& s) {
    const std::string& name = s.Name();
    if (seenStructures_.insert(name).second) {
      data::FieldDefinitions defs;
      if (auto errs = Fields(s.Fields(), defs); !errs.empty()) return errs;
      auto def = data::NewStructDefinition(name, std::move(defs));
      // Registered only after the fields succeed; until then a nested use of the name takes the
      // reference branch.
      resolver_.AddDefinition(def);
      return Done(def);
    }
    if (resolver_.IsDefined(name)) {
      auto done = resolver_.Definition(name);
      // Reuses the finished fields without walking them again. The name alone decides, so two
      // structures of one name share the fields of the first.
      return Done(std::make_shared<data::StructDefinition>(done->Name(), done->Fields()));
    }
    auto ref = data::NewStructRefDefinition(name);
    resolver_.AddReference(ref);
    return Done(ref);
  }

  // Errors are not tracked by name; each occurrence has its fields walked anew.
  std::vector<base::Error> Error(const ErrorType& e) {
    data::FieldDefinitions defs;
    if (auto errs = Fields(e.Fields(), defs); !errs.empty()) return errs;
    return Done(data::NewErrorDefinition(e.Name(), std::move(defs)));
  }

  data::ReferenceResolver resolver_;
  std::set<std::string> seenStructures_;
  // The result of the latest successful conversion, overwritten by each nested one.
  DataDefinitionPtr out_;
};

}  // namespace

Converted<data::DataDefinitionPtr> TypeConverter::ConvertToDataDefinition(
    const BindingTypePtr& bindingType) const {
  if (bindingType == nullptr) {
    return {nullptr, {l10n::NewRuntimeErrorNoParam("dwix.bindings.typeconverter.nil.type")}};
  }
  BindingTypeToDataDefinitionConverter converter;
  if (auto errs = converter.Convert(bindingType); !errs.empty()) return {nullptr, errs};
  // Must follow the complete walk, since an enclosing structure is registered only when its last
  // field is done.
  if (auto errs = converter.ResolveReferences(); !errs.empty()) return {nullptr, errs};
  return {converter.Output(), {}};
}

}  // namespace peldor::dwixruntime::bindings
