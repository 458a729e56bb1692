// The field mapping shared by the XML encoder and decoder: how a record's fields become elements,
// attributes, character data and so on, read from their Go `xml` tags, and the names of the type
// attribute and of the built-in types it can carry.
//
// Tag grammar: "-" removes the field; a text before the first blank is the namespace; then the
// name part (a name, or names joined by ">" for elements nested in parents) and option words
// after commas: attr, cdata, chardata, innerxml, comment, any, omitempty, typeattr (others are
// ignored). A field named XMLName holds the record's element name.
//
// Record descriptors are built once per type and cached for the life of the process; the cache
// is safe for concurrent use and a published descriptor never changes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/type.h"
#include "base/reflect/value.h"
#include "torvane/dal25/xml/name.h"

namespace peldor::torvane::dal25::xml {

enum fieldFlags : int {
  fElement = 1,
  fAttr = 2,
  fCDATA = 4,
  fCharData = 8,
  fInnerXML = 16,
  fComment = 32,
  fAny = 64,
  fOmitEmpty = 128,
  fTypeAttr = 256,
  // The flags that say what a field is, without omitempty and typeattr.
  fMode = fElement | fAttr | fCDATA | fCharData | fInnerXML | fComment | fAny,
};

struct fieldInfo {
  // Positions from the outer record through the embedded records the field was promoted from.
  std::vector<std::size_t> idx;
  std::string name;
  std::string xmlns;
  int flags = 0;
  // Element names of a ">" chain before the last one, outermost first.
  std::vector<std::string> parents;
  // The declared field (the last step of `idx`).
  const base::reflect::Field* field = nullptr;
};

struct typeInfo {
  std::optional<fieldInfo> xmlname;
  std::vector<fieldInfo> fields;
};

// Two fields of one record claim the same element path.
struct TagPathError {
  std::string Struct;  // the record type's qualified name
  std::string Field1, Tag1;
  std::string Field2, Tag2;

  std::string Error() const;
};

// The descriptor of `t` (an empty one for types that are not records, and for Name), built on
// first use; the first error met while building it otherwise. The descriptor lives as long as
// the process.
base::Result<const typeInfo*> getTypeInfo(const base::reflect::Type* t);

// The descriptor of field `f` of `record`.
base::Result<fieldInfo> structFieldInfo(const base::reflect::Type* record,
                                        const base::reflect::Field& f);

// The descriptor of the XMLName field of the record `t` denotes (references followed) when it
// names an element; none otherwise.
std::optional<fieldInfo> lookupXMLName(const base::reflect::Type* t);

// Adds `newf` to `tinfo` under the conflict rules: the shallower of two conflicting fields wins;
// two at one depth are a TagPathError.
base::Error addFieldInfo(const base::reflect::Type* t, typeInfo& tinfo, fieldInfo newf);

// Where the field lies inside `record`. Embedded records held by a null reference are allocated
// when `init_nil_pointers`; otherwise there is no location (an empty Value).
base::reflect::Value value(const fieldInfo& finfo, base::reflect::Value record,
                           bool init_nil_pointers);

// The two names of the type attribute: in the XML Schema instance namespace, and as an "xsi:"
// attribute whose prefix was never declared.
inline constexpr std::string_view kXMLSchemaInstanceURI =
    "http://www.w3.org/2001/XMLSchema-instance";
extern const Name xmlSchemaInstance;
extern const Name xsiType;
bool isTypeAttr(const Name& n);

// The name a hook's type goes by in messages: its qualified name, in parentheses when the type
// has no declared name of its own (a reference type, say).
std::string receiverType(const base::reflect::Type* t);

// The built-in types by their "xsd:" names, for reading type attributes.
const std::map<std::string, const base::reflect::Type*, std::less<>>& stringToTypeMap();

// The type name a value of type `t` is written under in a type attribute: "xsd:" names for the
// built-in kinds, the declared name for records and enumerations. Types without one (pointers,
// interfaces, maps, sequences other than bytes, uintptr) fail with "don't know what to do for
// type: " and the type.
base::Result<std::string> typeToString(const base::reflect::Type* t);

}  // namespace peldor::torvane::dal25::xml
