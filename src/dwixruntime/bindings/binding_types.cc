/*
 * Builds the data definitions of the binding types and implements field lookup and validation for
 * the record kinds. Definition opens a fresh scope, and composite types hand that scope down to
 * their members. StructType uses it to notice that it is being built further up and answers with a
 * reference, which receives its target when the outer build ends. A missing member type yields a
 * null definition here, not an error.
 */
#include "dwixruntime/bindings/binding_types.h"

#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/data/struct_definition.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::bindings {
namespace {

template <class Fields>
std::vector<std::string> Names(const Fields& fields) {
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (const auto& [name, type] : fields) names.push_back(name);
  return names;
}

// The map's transparent comparison lets a string_view be looked up without building a string. A
// field stored with a null type looks the same as an absent one.
BindingTypePtr Find(const BindingFields& fields, std::string_view name) {
  auto it = fields.find(name);
  return it == fields.end() ? nullptr : it->second;
}

// The returned view points into the map's own text, so it is valid only as long as the binding
// type that owns the map.
std::string_view Canonical(const CanonicalFieldMap& map, std::string_view name) {
  auto it = map.find(name);
  return it == map.end() ? std::string_view() : std::string_view(it->second);
}

data::DataDefinitionPtr DefinitionOf(const BindingTypePtr& t, DefinitionScope& scope) {
  return t == nullptr ? nullptr : t->DefinitionIn(scope);
}

// A field whose type is null keeps its name in the result, with a null definition.
data::FieldDefinitions FieldDefinitionsOf(const BindingFields& fields, DefinitionScope& scope) {
  data::FieldDefinitions defs;
  for (const auto& [name, type] : fields) defs.emplace(name, DefinitionOf(type, scope));
  return defs;
}

}  // namespace

std::shared_ptr<data::StructRefDefinition> DefinitionScope::ReferenceIfBuilding(
    const std::string& name) {
  auto it = building_.find(name);
  if (it == building_.end()) return nullptr;
  // The scope and the caller share this object, so the target set later also reaches the
  // definition the caller has already built around it.
  it->second.push_back(data::NewStructRefDefinition(name));
  return it->second.back();
}

// The entry alone marks the name as being built; its list stays empty until the structure is met
// again.
void DefinitionScope::Begin(const std::string& name) { building_[name]; }

base::Error DefinitionScope::End(const std::string& name,
                                 const std::shared_ptr<const data::StructDefinition>& def) {
  auto it = building_.find(name);
  if (it == building_.end()) return {};
  base::Error first;
  for (const auto& ref : it->second) {
    // A failure does not stop the loop, so the remaining references still get their target; the
    // first error is the one kept.
    if (base::Error err = ref->SetTarget(def); err && !first) first = err;
  }
  // Once the entry is gone, a later use of the name beside this one is built in full again rather
  // than referenced.
  building_.erase(it);
  return first;
}

// The scope lives for this call only, so calls share no state and may run at the same time.
data::DataDefinitionPtr BindingType::Definition() const {
  DefinitionScope scope;
  return DefinitionIn(scope);
}

data::DataDefinitionPtr VoidType::DefinitionIn(DefinitionScope&) const {
  return std::make_shared<data::VoidDefinition>();
}
data::DataDefinitionPtr IntegerType::DefinitionIn(DefinitionScope&) const {
  return std::make_shared<data::IntegerDefinition>();
}
data::DataDefinitionPtr DoubleType::DefinitionIn(DefinitionScope&) const {
  return std::make_shared<data::DoubleDefinition>();
}
data::DataDefinitionPtr BooleanType::DefinitionIn(DefinitionScope&) const {
  return std::make_shared<data::BooleanDefinition>();
}
data::DataDefinitionPtr BlobType::DefinitionIn(DefinitionScope&) const {
  return std::make_shared<data::BlobDefinition>();
}
data::DataDefinitionPtr StringType::DefinitionIn(DefinitionScope&) const {
  return std::make_shared<data::StringDefinition>();
}
data::DataDefinitionPtr SecretType::DefinitionIn(DefinitionScope&) const {
  return std::make_shared<data::SecretDefinition>();
}
data::DataDefinitionPtr OpaqueType::DefinitionIn(DefinitionScope&) const {
  return std::make_shared<data::OpaqueDefinition>();
}
// Date-times, URIs, identifiers and enumerations get the plain string definition, so a definition
// cannot tell them from ordinary text.
data::DataDefinitionPtr DateTimeType::DefinitionIn(DefinitionScope&) const {
  return std::make_shared<data::StringDefinition>();
}
data::DataDefinitionPtr UriType::DefinitionIn(DefinitionScope&) const {
  return std::make_shared<data::StringDefinition>();
}
data::DataDefinitionPtr IdType::DefinitionIn(DefinitionScope&) const {
  return std::make_shared<data::StringDefinition>();
}
data::DataDefinitionPtr EnumType::DefinitionIn(DefinitionScope&) const {
  return std::make_shared<data::StringDefinition>();
}
data::DataDefinitionPtr AnyErrorType::DefinitionIn(DefinitionScope&) const {
  return data::NewStructDefinition("Exception", data::FieldDefinitions{});
}

data::DataDefinitionPtr OptionalType::DefinitionIn(DefinitionScope& scope) const {
  return std::make_shared<data::OptionalDefinition>(DefinitionOf(elementType_, scope));
}

template <const BindingKind& K>
data::DataDefinitionPtr CollectionType<K>::DefinitionIn(DefinitionScope& scope) const {
  return std::make_shared<data::ListDefinition>(DefinitionOf(elementType_, scope));
}

// The header declares these two instantiations extern, so they must be provided here. Another
// collection kind needs its own line, or its DefinitionIn will not link.
template class CollectionType<ListBindingType>;
template class CollectionType<SetBindingType>;

data::DataDefinitionPtr MapType::DefinitionIn(DefinitionScope& scope) const {
  data::DataDefinitionPtr key = DefinitionOf(KeyType, scope);
  data::DataDefinitionPtr value = DefinitionOf(ValueType, scope);
  // The entry structure bypasses the scope. In a map whose values are maps, the inner "map-entry"
  // is therefore a full definition and not a reference to the outer one.
  return std::make_shared<data::ListDefinition>(data::NewStructDefinition(
      "map-entry", data::FieldDefinitions{{"key", std::move(key)}, {"value", std::move(value)}}));
}

data::DataDefinitionPtr StructType::DefinitionIn(DefinitionScope& scope) const {
  // Has to come before Begin, or the structure would find itself and return a reference at once.
  // For a Node whose field next refers to Node, the outer call passes this test and begins "Node";
  // the inner call gets a reference, which End points at the finished definition.
  if (auto ref = scope.ReferenceIfBuilding(Name())) return ref;
  scope.Begin(Name());
  auto def = data::NewStructDefinition(Name(), FieldDefinitionsOf(Fields(), scope));
  // A reference left without its target fails every validation that reaches it; say why.
  if (base::Error err = scope.End(Name(), def)) {
    // The definition is returned even so, because the return type has no place for an error.
    log::Errorf("Structure %s: a reference to it was not resolved: %s", Name(), err.Text());
  }
  return def;
}

BindingTypePtr RecordBinding::Field(std::string_view name) const { return Find(fields_, name); }
std::string_view RecordBinding::CanonicalField(std::string_view name) const {
  return Canonical(canonicalFieldMap_, name);
}
std::vector<std::string> RecordBinding::FieldNames() const { return Names(fields_); }

// Validators run in the order given, and null entries are skipped. Without validators any value
// passes.
std::vector<base::Error> StructType::Validate(
    const std::shared_ptr<data::StructValue>& value) const {
  for (const auto& validator : validators_) {
    if (validator == nullptr) continue;
    std::vector<base::Error> errs = validator->Validate(value);
    if (!errs.empty()) return errs;
  }
  return {};
}

// Shares the scope with its fields but does not enter its own name, so only structures can be the
// target of a reference.
data::DataDefinitionPtr ErrorType::DefinitionIn(DefinitionScope& scope) const {
  return data::NewErrorDefinition(Name(), FieldDefinitionsOf(Fields(), scope));
}

// The declared fields do not appear in the definition; they serve only Field and FieldNames.
data::DataDefinitionPtr DynamicStructType::DefinitionIn(DefinitionScope&) const {
  return data::NewDynamicStructDefinition();
}

BindingTypePtr DynamicStructType::Field(std::string_view name) const { return Find(fields_, name); }
std::vector<std::string> DynamicStructType::FieldNames() const { return Names(fields_); }

std::vector<base::Error> DynamicStructType::Validate(
    const std::shared_ptr<data::StructValue>& value) const {
  return validator_ == nullptr ? std::vector<base::Error>{} : validator_->Validate(value);
}

// Each Resolve may give a new object, and a record that contains itself ends at StructType's check
// by name. An empty Fn or a null result gives a null definition.
data::DataDefinitionPtr ReferenceType::DefinitionIn(DefinitionScope& scope) const {
  return DefinitionOf(Resolve(), scope);
}

// The native type descriptor is kept as a raw pointer and not owned, so it must outlive the
// binding type.
std::shared_ptr<const StructType> NewStructType(
    std::string name, BindingFields fields, const base::reflect::Type* bindingStruct,
    CanonicalFieldMap canonicalFieldMap, std::vector<std::shared_ptr<const Validator>> validators) {
  return std::make_shared<StructType>(std::move(name), std::move(fields), bindingStruct,
                                      std::move(canonicalFieldMap), std::move(validators));
}

std::shared_ptr<const ErrorType> NewErrorType(std::string name, BindingFields fields,
                                              const base::reflect::Type* bindingStruct,
                                              CanonicalFieldMap canonicalFieldMap) {
  return std::make_shared<ErrorType>(std::move(name), std::move(fields), bindingStruct,
                                     std::move(canonicalFieldMap));
}

// Key and value have the same parameter type, so swapped arguments compile; the key comes first.
std::shared_ptr<const MapType> NewMapType(BindingTypePtr keyType, BindingTypePtr valueType,
                                          const base::reflect::Type* bindingStruct) {
  return std::make_shared<MapType>(std::move(keyType), std::move(valueType), bindingStruct);
}

}  // namespace peldor::dwixruntime::bindings
