/*
 * Walks the JSON tree of one metadata file from the component down to field types and files what
 * it finds in a ComponentInfo. From packages down to fields, each step checks the value's shape,
 * reads its name, files the object in its parent and then reads its content. The first failure
 * ends the walk and is handed up, leaving the objects already filed in place. Within a service,
 * structures come before operations, because structureInfo_ collects them for ParseType to resolve
 * user-defined names. ParseType and ParseGeneric call each other to follow nested types.
 */
#include "dwixruntime/metadata/metamodel_parser.h"

#include <algorithm>
#include <cctype>

#include "base/strings/strings.h"
#include "dwixruntime/metadata/parse_support.h"

namespace peldor::dwixruntime::metadata {
namespace {

using base::json::Value;

// The string member `key`: its text, or the failure `missing` / `notString`.
base::Result<std::string> StringMember(const Value& object, std::string_view key,
                                       std::string missing, std::string notString) {
  const Value* v = object.Find(key);
  if (v == nullptr) return {"", ParserFailure(std::move(missing))};
  // Absent and wrongly typed members get different messages, so the caller supplies both texts. An
  // empty string counts as text and passes.
  if (!v->IsString()) return {"", ParserFailure(std::move(notString))};
  return {v->text(), {}};
}

// The array member `key`, or the failure `missing` / `notArray`.
base::Result<const Value*> ArrayMember(const Value& object, std::string_view key,
                                       std::string missing, std::string notArray) {
  const Value* v = object.Find(key);
  if (v == nullptr) return {nullptr, ParserFailure(std::move(missing))};
  if (!v->IsArray()) return {nullptr, ParserFailure(std::move(notArray))};
  // Points into the decoded tree, so it is usable only while that tree lives; Parse keeps the root
  // in a local variable for the whole walk.
  return {v, {}};
}

// The annotations "HasFieldsOf" and "Resource"; members whose value is no object are ignored.
base::Error ReadAnnotations(const Value& metadata, info::FieldInfo& field) {
  for (const auto& [key, annotationValue] : metadata.members()) {
    if (!annotationValue.IsObject()) continue;
    const Value* value = annotationValue.Find("value");
    // Without a "value" member the annotation is passed over, and so is a value that is neither
    // string nor array.
    if (key == "HasFieldsOf" && value != nullptr) {
      if (value->IsString()) {
        field.AddHasFieldsOfTypeName(value->text());
      } else if (value->IsArray()) {
        // The names are gathered first and set together, so a non-string in the middle of the
        // array fails without leaving a partial list on the field.
        std::vector<std::string> names;
        for (const Value& name : value->items()) {
          if (!name.IsString()) {
            return FieldParserFailure(
                "fields attribute metadata HasFieldsOf value holds a non-string",
                field.FieldName());
          }
          names.push_back(name.text());
        }
        field.SetHasFieldsOfTypeNames(std::move(names));
      }
    } else if (key == "Resource") {
      // A "value" that is not a string is skipped here, whereas a "typeHolder" that is not a
      // string fails the parse.
      if (value != nullptr && value->IsString()) field.SetIdentifierType(value->text());
      if (const Value* holder = annotationValue.Find("typeHolder"); holder != nullptr) {
        if (!holder->IsString()) {
          return FieldParserFailure("fields attribute metadata Resource typeHolder is not a string",
                                    field.FieldName());
        }
        field.SetIdentifierTypeHolder(holder->text());
        // The presence of a holder alone makes the identifier polymorphic; a "Resource" annotation
        // with just a "value" leaves the flag as it was.
        field.SetIsIdentifierPolymorphic(true);
      }
    }
  }
  return {};
}

}  // namespace

MetamodelParser::MetamodelParser(std::shared_ptr<info::ComponentInfo> compinfo)
    : compinfo_(std::move(compinfo)) {
  // The other methods dereference compinfo_ without a check, so it must never be null after
  // construction.
  if (compinfo_ == nullptr) compinfo_ = std::make_shared<info::ComponentInfo>();
}

base::Error MetamodelParser::Parse(std::string_view bytes) {
  // The tree must outlive the calls below, which pass references and pointers into it.
  auto [root, err] = DecodeMetadata(bytes);
  if (err) return err;
  if (!root.IsObject()) return ParserFailure("Json Metadata failed map[sting]interface assertion");
  const Value* metamodel = root.Find("metamodel");
  if (metamodel == nullptr) {
    return ParserFailure("Json Metadata lookup failed to get value of `metamodel`");
  }
  if (!metamodel->IsObject()) {
    return ParserFailure("Metamodel data failed map[sting]interface assertion");
  }
  const Value* component = metamodel->Find("component");
  if (component == nullptr) {
    return ParserFailure("Metadata lookup failed to get value of `component`");
  }
  if (!component->IsObject()) {
    return ParserFailure("Component data failed map[sting]interface assertion");
  }
  auto [packages, perr] =
      ArrayMember(*component, "packages", "Component data lookup failed to get value of `packages`",
                  "Packages array failed to assert to type []interface");
  if (perr) return perr;
  auto [name, nerr] =
      StringMember(*component, "name", "Component data lookup failed to get value of `name`",
                   "value of Component data lookup of `name` failed to assert to type string");
  if (nerr) return nerr;
  // Both "packages" and "name" have been checked by now, so a file lacking either leaves a
  // component passed in by the caller unchanged.
  compinfo_->SetIdentifier(name);
  return ParsePackages(*packages);
}

base::Error MetamodelParser::ParsePackages(const Value& packages) {
  for (const Value& p : packages.items()) {
    if (!p.IsObject()) {
      return ParserFailure("Packages failed to assert for type map[string]interface{}");
    }
    auto [name, err] =
        StringMember(p, "name", "packages attribute lookup for attribute `name` failed",
                     "packages attribute `name` assertion interface to string failed");
    if (err) return err;
    // A package known from an earlier declaration or file is reused, so its services are kept and
    // new ones join them.
    std::shared_ptr<info::PackageInfo> package = compinfo_->PackageInfo(name);
    if (package == nullptr) package = std::make_shared<info::PackageInfo>();
    package->SetIdentifier(name);
    // Filed before its services are read: they are added through the same shared pointer, and a
    // failure below leaves the package in the component.
    compinfo_->SetPackageInfo(name, package);
    auto [services, serr] =
        ArrayMember(p, "services", "packages attribute lookup for attribute `services` failed",
                    "packages attribute `services` assertion to []interface{} failed");
    if (serr) return serr;
    if (base::Error e = ParseServices(*services, *package)) return e;
  }
  return {};
}

base::Error MetamodelParser::ParseServices(const Value& services, info::PackageInfo& package) {
  for (const Value& s : services.items()) {
    if (!s.IsObject())
      return ParserFailure("services failed to assert for type map[string]interface");
    auto [name, err] =
        StringMember(s, "name", "Service attribute lookup for attribute `name` failed",
                     "Service attribute `name` assertion interface to string failed");
    if (err) return err;
    // An existing service is extended in the same way as a package. Its structures and operations
    // are replaced one by one when their names recur, and the others stay.
    std::shared_ptr<info::ServiceInfo> service = package.ServiceInfo(name);
    if (service == nullptr) service = std::make_shared<info::ServiceInfo>();
    service->SetIdentifier(name);
    package.SetServiceInfo(name, service);
    auto [structures, sterr] =
        ArrayMember(s, "structures", "Service attribute lookup for attribute `structures` failed",
                    "Service attribute `structures` assertion to []interface failed");
    if (sterr) return sterr;
    // This must run before ParseOperations: a parameter that names a structure of this service
    // finds it only if structureInfo_ already holds it. Structures of services read earlier from
    // the file are found too, while those of later services are not.
    if (base::Error e = ParseStructures(*structures, *service)) return e;
    auto [operations, oerr] =
        ArrayMember(s, "operations", "Service attribute lookup for attribute `operations` failed",
                    "Service attribute `operations` assertion to []interface failed");
    if (oerr) return oerr;
    if (base::Error e = ParseOperations(*operations, *service)) return e;
  }
  return {};
}

base::Error MetamodelParser::ParseStructures(const Value& structures, info::ServiceInfo& service) {
  for (const Value& s : structures.items()) {
    if (!s.IsObject())
      return ParserFailure("Structure failed to assert for type map[string]interface");
    auto [name, err] =
        StringMember(s, "name", "Structures attribute lookup for attribute `name` failed",
                     "Structures attribute `name` assertion to string failed");
    if (err) return err;
    // Made by the component rather than with make_shared here, because type references keep a
    // plain pointer and need the component to hold the structure.
    std::shared_ptr<info::StructureInfo> structure = compinfo_->NewStructure();
    structure->SetIdentifier(name);
    service.SetStructureInfo(name, structure);
    // Recorded before the fields are read, so a structure with a field of its own type resolves to
    // itself. If "A" refers to "B" and "B" is declared later, the reference in "A" keeps a null
    // structure. When a name recurs, later references get the new structure and earlier ones keep
    // the old.
    structureInfo_[name] = structure;
    auto [fields, ferr] =
        ArrayMember(s, "fields", "Structures attribute lookup for attribute `fields` failed",
                    "Structures attribute `fields` assertion to []interface failed");
    if (ferr) return ferr;
    if (base::Error e = ParseFields(*fields, *structure)) return e;
  }
  return {};
}

base::Error MetamodelParser::ParseOperations(const Value& operations, info::ServiceInfo& service) {
  for (const Value& o : operations.items()) {
    if (!o.IsObject())
      return ParserFailure("Operation failed to assert for type map[string]interface");
    auto [name, err] =
        StringMember(o, "name", "Operations attribute lookup for attribute `name` failed",
                     "Operations attribute `name` assertion to string failed");
    if (err) return err;
    // Created anew each time, unlike packages and services, so a repeated name discards the
    // earlier operation with its parameters.
    auto operation = std::make_shared<info::OperationInfo>();
    operation->SetIdentifier(name);
    service.SetOperationInfo(name, operation);
    auto [params, perr] =
        ArrayMember(o, "params", "Operations attribute lookup for attribute `params` failed",
                    "Operations attribute `params` assertion to []interface failed");
    if (perr) return perr;
    // Parameters have the same JSON form as structure fields, and ParseFields sees the operation
    // only as an Info.
    if (base::Error e = ParseFields(*params, *operation)) return e;
  }
  return {};
}

base::Error MetamodelParser::ParseFields(const Value& fields, info::Info& container) {
  for (const Value& f : fields.items()) {
    if (!f.IsObject())
      return ParserFailure("fields failed to assert for type map[string]interface");
    auto [name, err] =
        StringMember(f, "name", "fields attribute lookup for attribute `name` failed",
                     "fields attribute `name` assertion to string failed");
    if (err) return err;
    auto field = std::make_shared<info::FieldInfo>();
    field->SetFieldName(name);
    // Filed before the metadata and type are checked, so after a failure the container may hold a
    // field whose type was never set.
    container.SetFieldInfo(name, field);
    // The "metadata" member is required even when there is nothing to annotate; an empty object is
    // enough.
    const Value* metadata = f.Find("metadata");
    if (metadata == nullptr || !metadata->IsObject()) {
      return FieldParserFailure(
          "fields attribute metadata doesnot exists or its assertion to map[string]interface "
          "failed",
          name);
    }
    if (base::Error e = ReadAnnotations(*metadata, *field)) return e;
    const Value* type = f.Find("type");
    if (type == nullptr)
      return ParserFailure("fields attribute lookup for attribute `type` failed");
    if (!type->IsObject()) {
      return ParserFailure("fields attribute `type` assertion to map[string]interface failed");
    }
    auto [typeInfo, terr] = ParseType(*type);
    // Failures inside nested types arrive here unchanged and end the parse.
    if (terr) return terr;
    field->SetTypeInfo(std::move(typeInfo));
  }
  return {};
}

base::Result<info::TypeInfoPtr> MetamodelParser::ParseType(const Value& type) {
  auto [category, err] = StringMember(
      type, "category", "Parse TypeInfo Data attribute lookup for attribute `category` failed",
      "Parse TypeInfo Data attribute `category` assertion to string failed");
  if (err) return {nullptr, err};
  if (category == "primitive") {
    auto [primitive, perr] = StringMember(
        type, "primitive_type", "TypeInfo.Primitive attribute primitive_typelookup failed",
        "TypeInfo.Primitive attribute primitive_type assertion to string failed");
    if (perr) return {nullptr, perr};
    auto t = std::make_shared<info::PrimitiveTypeInfo>();
    // Upper-casing makes the match independent of case: "string" and "STRING" both give 6. A text
    // that matches no kind is stored as 0 and is not a failure.
    t->SetPrimitiveType(info::PrimitiveTypeOf(base::strings::ToUpperAscii(primitive)));
    return {t, {}};
  }
  if (category == "generic") return ParseGeneric(type);
  if (category == "user_defined") {
    const Value* name = type.Find("user_defined_type_name");
    if (name == nullptr || !name->IsString()) {
      return {nullptr, ParserFailure("TypeInfo.user_defined attribute user_defined_type_name "
                                     "doesnot exists or assertion to string failed")};
    }
    // An unknown name is no failure either: the type keeps the name and a null structure, so users
    // must test the pointer. The plain pointer stays valid because the component, not this type,
    // owns the structure.
    return {std::make_shared<info::UserDefinedTypeInfo>(
                name->text(), info::Lookup(structureInfo_, name->text()).get()),
            {}};
  }
  return {nullptr, ParserFailure("Parse TypeInfo detected unknown category")};
}

base::Result<info::TypeInfoPtr> MetamodelParser::ParseGeneric(const Value& type) {
  auto [generic, err] =
      StringMember(type, "generic_type", "Generic TypeInfo attribute generic_type lookup failed",
                   "Generic TypeInfo attribute generic_type assertion to string failed");
  if (err) return {nullptr, err};
  auto t = std::make_shared<info::GenericTypeInfo>();
  // A member type that must be an object.
  auto memberType = [&](std::string_view key, std::string missing,
                        std::string notObject) -> base::Result<info::TypeInfoPtr> {
    const Value* member = type.Find(key);
    if (member == nullptr) return {nullptr, ParserFailure(std::move(missing))};
    if (!member->IsObject()) return {nullptr, ParserFailure(std::move(notObject))};
    // Goes back through ParseType, so nesting follows the JSON. For an Optional holding a List of
    // strings, ParseGeneric runs for the Optional, again for the List, and ParseType then ends at
    // the primitive kind 6.
    return ParseType(*member);
  };
  // These names are compared exactly, case included, unlike the primitive kinds.
  if (generic == "Optional") {
    auto [element, eerr] = memberType(
        "element_type", "Generic.Optional TypeInfo attribute element_type lookup failed",
        "Generic.Optional TypeInfo attribute element_type assertion to map[string]interface "
        "failed");
    if (eerr) return {nullptr, eerr};
    t->SetElementType(std::move(element));
    t->SetIsOptional(true);
  } else if (generic == "List" || generic == "Set") {
    if (generic == "List") {
      t->SetIsList(true);
    } else {
      t->SetIsSet(true);
    }
    // Lists and sets may lack an object under "element_type"; ElementType() is then null. Optional
    // and Map instead fail when a member type is absent.
    if (const Value* element = type.Find("element_type");
        element != nullptr && element->IsObject()) {
      auto [elementType, eerr] = ParseType(*element);
      if (eerr) return {nullptr, eerr};
      t->SetElementType(std::move(elementType));
    }
  } else if (generic == "Map") {
    t->SetIsMap(true);
    auto [key, kerr] =
        memberType("map_key_type", "Generic.Map TypeInfo attribute map_key_type lookup failed",
                   "Generic.Map TypeInfo attribute map_key_type assertion to "
                   "map[string]interface failed");
    // On a failure the half-filled type is dropped and null is returned with the error, so callers
    // never receive an incomplete map type.
    if (kerr) return {nullptr, kerr};
    auto [value, verr] = memberType(
        "map_value_type", "Generic.Map TypeInfo attribute map_value_type lookup failed",
        "Generic.Map TypeInfo attribute map_value_type assertion to map[string]interface "
        "failed");
    if (verr) return {nullptr, verr};
    t->SetMapKeyType(std::move(key));
    t->SetMapValueType(std::move(value));
  }
  // Any other generic_type arrives here too, and yields a type with all four flags false and no
  // member types.
  return {t, {}};
}

}  // namespace peldor::dwixruntime::metadata
