/*
 * Reads the `xml` tags of a record type into a descriptor and keeps it in one process-wide cache.
 * getTypeInfo looks there first; on a miss BuildTypeInfo parses the fields in declaration order
 * with structFieldInfo and merges them with addFieldInfo, which settles clashes between element
 * paths. An embedded record goes through getTypeInfo again, and its fields are copied with the
 * outer position put in front, so `value` can later walk from the outer record to the field.
 * Building happens with no lock held, because that recursion takes the cache's lock itself. Tables
 * at the end tie types to their names in type attributes.
 */
#include "torvane/dal25/xml/typeinfo.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "base/gofmt/quote.h"
#include "base/strings/strings.h"
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25::xml {
namespace {

namespace reflect = base::reflect;
using base::Error;
using base::gofmt::Quote;
using reflect::Kind;

constexpr std::string_view kXMLNameField = "XMLName";

// Descriptors by type, built once each; a published one is never changed or freed.
class TypeInfoCache {
 public:
  // The pointer stays good after the lock is released: the map owns each descriptor on the heap,
  // so a rehash moves the owners and not the descriptors.
  const typeInfo* Find(const reflect::Type* t) const {
    std::shared_lock lock(mu_);
    auto it = map_.find(t);
    return it == map_.end() ? nullptr : it->second.get();
  }
  // Stores `built` unless another thread stored one first; returns the stored one.
  const typeInfo* Store(const reflect::Type* t, std::unique_ptr<typeInfo> built) {
    std::unique_lock lock(mu_);
    auto [it, inserted] = map_.try_emplace(t, std::move(built));
    return it->second.get();
  }

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<const reflect::Type*, std::unique_ptr<typeInfo>> map_;
};

TypeInfoCache& tinfoMap() {
  static TypeInfoCache cache;
  return cache;
}

std::string XmlTag(const reflect::Field& f) { return f.tag.Lookup("xml").value_or(""); }

std::string Join(const std::vector<std::string>& parts, std::size_t from, std::string_view sep) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (i > from) out += sep;
    out += parts[i];
  }
  return out;
}

const reflect::Type* Deref(const reflect::Type* t) {
  while (t->kind == Kind::kPtr) t = t->elem;
  return t;
}

// The declared field at the end of an index path, for conflict messages.
const reflect::Field& FieldByIndex(const reflect::Type* t, const std::vector<std::size_t>& idx) {
  // The path must hold at least one step, or there is no field to return. Each step leaves a type
  // with its pointers stripped, so {1, 0} works through an embedded pointer too.
  const reflect::Field* f = nullptr;
  for (std::size_t i : idx) {
    f = &t->fields[i];
    t = Deref(f->type);
  }
  return *f;
}

base::Result<std::unique_ptr<typeInfo>> BuildTypeInfo(const reflect::Type* t) {
  auto tinfo = std::make_unique<typeInfo>();
  if (t->kind != Kind::kStruct || t == reflect::TypeOf<Name>()) return {std::move(tinfo), {}};
  for (const reflect::Field& f : t->fields) {
    // An unexported embedded record still passes, since its exported fields can be promoted. The
    // whole tag must be "-": the tag "-," is an element named "-".
    if ((!f.exported && !f.embedded) || XmlTag(f) == "-") continue;
    if (f.embedded) {
      const reflect::Type* inner_type = f.type->kind == Kind::kPtr ? f.type->elem : f.type;
      if (inner_type->kind == Kind::kStruct) {
        auto [inner, err] = getTypeInfo(inner_type);
        if (err) return {nullptr, err};
        // The first embedded record that has an XMLName supplies it, but one declared in this
        // record wins over it, whichever comes first.
        if (!tinfo->xmlname) tinfo->xmlname = inner->xmlname;
        // Each field is copied because `inner` is cached and shared. The prefix makes its path
        // start at this record: {0} inside the field at position 1 becomes {1, 0}. addFieldInfo
        // needs that done first, as it compares depths by path length and follows paths from `t`.
        for (fieldInfo finfo : inner->fields) {
          finfo.idx.insert(finfo.idx.begin(), f.index);
          if (Error e = addFieldInfo(t, *tinfo, std::move(finfo))) return {nullptr, e};
        }
        continue;
      }
    }
    auto [finfo, err] = structFieldInfo(t, f);
    if (err) return {nullptr, err};
    if (f.name == kXMLNameField) {
      tinfo->xmlname = std::move(finfo);
      continue;
    }
    if (Error e = addFieldInfo(t, *tinfo, std::move(finfo))) return {nullptr, e};
  }
  return {std::move(tinfo), {}};
}

}  // namespace

std::string TagPathError::Error() const {
  return Struct + " field " + Quote(Field1) + " with tag " + Quote(Tag1) +
         " conflicts with field " + Quote(Field2) + " with tag " + Quote(Tag2);
}

base::Result<const typeInfo*> getTypeInfo(const reflect::Type* t) {
  if (const typeInfo* found = tinfoMap().Find(t)) return {found, {}};
  // Errors are not cached, so a faulty type is built again, and fails again, on each call. Two
  // threads may build the same type at once; Store makes them agree on one pointer.
  auto [built, err] = BuildTypeInfo(t);
  if (err) return {nullptr, err};
  return {tinfoMap().Store(t, std::move(built)), {}};
}

namespace {

// The modes and options the words after a tag's name give a field; unknown words give none.
int tagFlags(const std::vector<std::string>& tokens) {
  static const std::map<std::string_view, int> kWords = {
      {"attr", fAttr},       {"cdata", fCDATA}, {"chardata", fCharData},   {"innerxml", fInnerXML},
      {"comment", fComment}, {"any", fAny},     {"omitempty", fOmitEmpty}, {"typeattr", fTypeAttr},
  };
  int flags = 0;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (auto it = kWords.find(tokens[i]); it != kWords.end()) flags |= it->second;
  }
  return flags;
}

// Completes a tag's flags (no mode means an element, and so does "any" alone) and says whether
// the combination is allowed: one mode at most, no name beside a mode other than "attr", and
// "omitempty" only on elements and attributes.
bool completeTagFlags(const reflect::Field& f, const std::string& tag, int& flags) {
  bool valid = true;
  int mode = flags & fMode;
  switch (mode) {
    case 0:
      flags |= fElement;
      break;
    case fAttr:
    case fCDATA:
    case fCharData:
    case fInnerXML:
    case fComment:
    case fAny:
    case fAny | fAttr:
      // `tag` is the name part alone, so ",any,attr" (64 | 2 = 66) passes while "x,any,attr"
      // fails. XMLName can take none of these modes.
      if (f.name == kXMLNameField || (!tag.empty() && mode != fAttr)) valid = false;
      break;
    default:
      // Two or more modes in one field.
      valid = false;
  }
  // This comes before the omitempty test so that ",any,omitempty" counts as an element and passes;
  // "any" with "attr" is left as it is.
  if ((flags & fMode) == fAny) flags |= fElement;
  if ((flags & fOmitEmpty) != 0 && (flags & (fElement | fAttr)) == 0) valid = false;
  return valid;
}

}  // namespace

// The order matters: the namespace is cut off, then the options, then an empty name gets its
// default, and only a written name is split into a chain and checked against the field's type.
base::Result<fieldInfo> structFieldInfo(const reflect::Type* record, const reflect::Field& f) {
  fieldInfo finfo;
  finfo.idx = {f.index};
  finfo.field = &f;
  const std::string declared = XmlTag(f);
  std::string tag = declared;
  if (std::size_t blank = tag.find(' '); blank != std::string::npos) {
    finfo.xmlns = tag.substr(0, blank);
    tag = tag.substr(blank + 1);
  }

  const std::vector<std::string_view> pieces = base::strings::Split(tag, ",");
  std::vector<std::string> tokens(pieces.begin(), pieces.end());
  if (tokens.size() == 1) {
    finfo.flags = fElement;
  } else {
    tag = tokens[0];
    finfo.flags = tagFlags(tokens);
    bool valid = completeTagFlags(f, tag, finfo.flags);
    if (!valid) {
      return {{},
              Error::New("xml: invalid tag in field " + f.name + " of type " + record->String() +
                         ": " + Quote(declared))};
    }
  }

  if (!finfo.xmlns.empty() && tag.empty()) {
    return {{},
            Error::New("xml: namespace without name in field " + f.name + " of type " +
                       record->String() + ": " + Quote(declared))};
  }

  // Returning here keeps an empty name empty instead of defaulting it, which lookupXMLName reads
  // as no name. It also ends the recursion, since the steps below call lookupXMLName, which calls
  // this function for XMLName.
  if (f.name == kXMLNameField) {
    finfo.name = tag;
    return {std::move(finfo), {}};
  }

  if (tag.empty()) {
    if (std::optional<fieldInfo> xmlname = lookupXMLName(f.type)) {
      finfo.xmlns = xmlname->xmlns;
      finfo.name = xmlname->name;
    } else {
      finfo.name = f.name;
    }
    return {std::move(finfo), {}};
  }

  const std::vector<std::string_view> chain = base::strings::Split(tag, ">");
  std::vector<std::string> parents(chain.begin(), chain.end());
  // A leading ">" stands for the field's name: ">c" on F gives parents {"F"} and name "c".
  if (parents.front().empty()) parents.front() = f.name;
  if (parents.back().empty()) {
    return {{},
            Error::New("xml: trailing '>' in field " + f.name + " of type " + record->String())};
  }
  finfo.name = parents.back();
  if (parents.size() > 1) {
    // Only an attribute can still fail here, as the other non-element modes were refused a name
    // above.
    if ((finfo.flags & fElement) == 0) {
      return {
          {},
          Error::New("xml: " + tag + " chain not valid with " + Join(tokens, 1, ",") + " flag")};
    }
    parents.pop_back();
    finfo.parents = std::move(parents);
  }

  // A field's type that requires an element name must agree with the name in the tag.
  if ((finfo.flags & fElement) != 0) {
    std::optional<fieldInfo> xmlname = lookupXMLName(f.type);
    if (xmlname && xmlname->name != finfo.name) {
      return {{},
              Error::New("xml: name " + Quote(finfo.name) + " in tag of " + record->String() + "." +
                         f.name + " conflicts with name " + Quote(xmlname->name) + " in " +
                         f.type->String() + ".XMLName")};
    }
  }
  return {std::move(finfo), {}};
}

std::optional<fieldInfo> lookupXMLName(const reflect::Type* t) {
  t = Deref(t);
  if (t->kind != Kind::kStruct) return std::nullopt;
  const reflect::Field* f = t->FieldNamed(kXMLNameField);
  if (f == nullptr) return std::nullopt;
  // A faulty tag counts as no name here; building the record's descriptor reports it.
  auto [finfo, err] = structFieldInfo(t, *f);
  if (err || finfo.name.empty()) return std::nullopt;
  return std::move(finfo);
}

// Two fields clash when they have the same mode, namespaces that can match, and element paths
// where one is equal to the other or leads through it. Siblings such as "a>b" and "a>c" do not
// clash.
Error addFieldInfo(const reflect::Type* t, typeInfo& tinfo, fieldInfo newf) {
  std::vector<std::size_t> conflicts;
  for (std::size_t i = 0; i < tinfo.fields.size(); ++i) {
    const fieldInfo& oldf = tinfo.fields[i];
    // The whole mode must be equal, so an attribute "x" and an element "x" live side by side, and
    // so do "any" elements and named ones.
    if ((oldf.flags & fMode) != (newf.flags & fMode)) continue;
    // A missing namespace matches every other, so just two different written ones set fields
    // apart.
    if (!oldf.xmlns.empty() && !newf.xmlns.empty() && oldf.xmlns != newf.xmlns) continue;
    std::size_t common = std::min(oldf.parents.size(), newf.parents.size());
    if (!std::equal(oldf.parents.begin(), oldf.parents.begin() + static_cast<long>(common),
                    newf.parents.begin())) {
      continue;
    }
    // The shorter path clashes when its name is the longer one's next parent: "p>q" has parents
    // {"p"}, "p" has none, and parents[0] equals the name "p".
    if (oldf.parents.size() > newf.parents.size()) {
      if (oldf.parents[newf.parents.size()] == newf.name) conflicts.push_back(i);
    } else if (oldf.parents.size() < newf.parents.size()) {
      if (newf.parents[oldf.parents.size()] == oldf.name) conflicts.push_back(i);
    } else if (newf.name == oldf.name) {
      conflicts.push_back(i);
    }
  }
  if (conflicts.empty()) {
    tinfo.fields.push_back(std::move(newf));
    return {};
  }
  // The shallower field wins, as promoted fields of embedded records do.
  for (std::size_t i : conflicts) {
    // This runs over all conflicts before equal depths are looked at, so a shallower field drops
    // `newf` even where another clash would be an error.
    if (tinfo.fields[i].idx.size() < newf.idx.size()) return {};
  }
  for (std::size_t i : conflicts) {
    const fieldInfo& oldf = tinfo.fields[i];
    if (oldf.idx.size() == newf.idx.size()) {
      const reflect::Field& f1 = FieldByIndex(t, oldf.idx);
      const reflect::Field& f2 = FieldByIndex(t, newf.idx);
      TagPathError e{t->String(), f1.name, XmlTag(f1), f2.name, XmlTag(f2)};
      std::string text = e.Error();
      return Error::WithPayload(std::move(text), std::move(e));
    }
  }
  // Every conflict left is deeper than `newf`. Erasing from the back keeps the smaller positions
  // valid.
  for (auto it = conflicts.rbegin(); it != conflicts.rend(); ++it) {
    tinfo.fields.erase(tinfo.fields.begin() + static_cast<long>(*it));
  }
  tinfo.fields.push_back(std::move(newf));
  return {};
}

reflect::Value value(const fieldInfo& finfo, reflect::Value record, bool init_nil_pointers) {
  reflect::Value v = record;
  for (std::size_t step = 0; step < finfo.idx.size(); ++step) {
    // Pointers are followed only between steps, so a field that is itself a pointer comes back as
    // one, not as what it points to.
    if (step > 0 && v.kind() == Kind::kPtr && v.type()->elem->kind == Kind::kStruct) {
      if (v.IsNil() && !init_nil_pointers) return {};
      v = v.Elem();
    }
    v = v.Field(finfo.idx[step]);
  }
  return v;
}

const Name xmlSchemaInstance{std::string(kXMLSchemaInstanceURI), "type"};
const Name xsiType{"xsi", "type"};

bool isTypeAttr(const Name& n) { return n == xmlSchemaInstance || n == xsiType; }

std::string receiverType(const reflect::Type* t) {
  return t->name.empty() ? "(" + t->String() + ")" : t->String();
}

const std::map<std::string, const reflect::Type*, std::less<>>& stringToTypeMap() {
  static const std::map<std::string, const reflect::Type*, std::less<>> table = {
      {"xsd:boolean", reflect::TypeOf<bool>()},
      {"xsd:byte", reflect::TypeOf<std::int8_t>()},
      {"xsd:short", reflect::TypeOf<std::int16_t>()},
      {"xsd:int", reflect::TypeOf<std::int32_t>()},
      {"xsd:long", reflect::TypeOf<std::int64_t>()},
      {"xsd:unsignedByte", reflect::TypeOf<std::uint8_t>()},
      {"xsd:unsignedShort", reflect::TypeOf<std::uint16_t>()},
      {"xsd:unsignedInt", reflect::TypeOf<std::uint32_t>()},
      {"xsd:unsignedLong", reflect::TypeOf<std::uint64_t>()},
      {"xsd:float", reflect::TypeOf<float>()},
      {"xsd:double", reflect::TypeOf<double>()},
      {"xsd:string", reflect::TypeOf<std::string>()},
      {"xsd:dateTime", reflect::TypeOf<DateTime>()},
      {"xsd:base64Binary", reflect::TypeOf<std::vector<std::uint8_t>>()},
  };
  return table;
}

base::Result<std::string> typeToString(const reflect::Type* t) {
  switch (t->kind) {
    case Kind::kBool:
      return {"xsd:boolean", {}};
    case Kind::kInt8:
      return {"xsd:byte", {}};
    case Kind::kInt16:
      return {"xsd:short", {}};
    case Kind::kInt32:
      return {"xsd:int", {}};
    // Int shares a name with int64, so a value written from it reads back as int64_t.
    case Kind::kInt:
    case Kind::kInt64:
      return {"xsd:long", {}};
    case Kind::kUint8:
      return {"xsd:unsignedByte", {}};
    case Kind::kUint16:
      return {"xsd:unsignedShort", {}};
    case Kind::kUint32:
      return {"xsd:unsignedInt", {}};
    case Kind::kUint:
    case Kind::kUint64:
      return {"xsd:unsignedLong", {}};
    case Kind::kFloat32:
      return {"xsd:float", {}};
    case Kind::kFloat64:
      return {"xsd:double", {}};
    case Kind::kString:
      return {t->name == "string" ? "xsd:string" : t->name, {}};
    case Kind::kStruct:
      return {t == reflect::TypeOf<DateTime>() ? "xsd:dateTime" : t->name, {}};
    case Kind::kSlice:
    case Kind::kArray:
      // Byte arrays of every length share this name with byte vectors; other sequences fall to the
      // error.
      if (t->elem->kind == Kind::kUint8) return {"xsd:base64Binary", {}};
      break;
    default:
      break;
  }
  return {{}, Error::New("don't know what to do for type: " + t->String())};
}

}  // namespace peldor::torvane::dal25::xml
