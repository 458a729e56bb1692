// The Encoder's value side: records, sequences and simple values walked by their field mapping.
#include "base/gofmt/strconv.h"
#include "torvane/dal25/xml/encoder.h"
#include "torvane/dal25/xml/escape.h"
#include "torvane/dal25/xml/marshal_hooks.h"
#include "torvane/dal25/xml/typeinfo.h"

namespace peldor::torvane::dal25::xml {
namespace {

namespace reflect = base::reflect;
using base::Error;
using reflect::Kind;
using reflect::Value;

Error NewUnsupportedTypeError(const reflect::Type* t) {
  UnsupportedTypeError e{t};
  std::string text = e.Error();
  // The message is made beforehand because `e` is moved into the payload in this same call.
  return Error::WithPayload(std::move(text), std::move(e));
}

// An interface holder counts as absent when it has no dynamic type. Kinds that are not references
// are never absent.
bool IsNilRef(Value v) {
  if (v.kind() == Kind::kPtr) return v.IsNil();
  if (v.kind() == Kind::kInterface) return v.type()->ops.dyn_type(v.ptr()) == nullptr;
  return false;
}

// The value a reference or holder leads to, without allocating; an absent one stays as it is.
Value Indirect(Value v) {
  while ((v.kind() == Kind::kPtr || v.kind() == Kind::kInterface) && !IsNilRef(v)) v = v.Elem();
  return v;
}

std::size_t Len(Value v) { return v.type()->ops.len ? v.type()->ops.len(v.ptr()) : 0; }

// Decides what the omit-empty flag drops. A reference is empty only when absent, so a pointer to 0
// is kept, and a record is never empty, whatever its fields hold.
bool isEmptyValue(Value v) {
  const reflect::Type* t = v.type();
  switch (t->kind) {
    case Kind::kArray:
    case Kind::kMap:
    case Kind::kSlice:
      return Len(v) == 0;
    case Kind::kString:
      return t->ops.text(v.ptr())->empty();
    case Kind::kBool:
      return !t->ops.get_bool(v.ptr());
    case Kind::kFloat32:
    case Kind::kFloat64:
      return t->ops.get_float(v.ptr()) == 0;
    case Kind::kPtr:
    case Kind::kInterface:
      return IsNilRef(v);
    default:
      if (reflect::IsSignedInt(t->kind)) return t->ops.get_int(v.ptr()) == 0;
      if (reflect::IsUnsignedInt(t->kind)) return t->ops.get_uint(v.ptr()) == 0;
      return false;
  }
}

// The view points into the value's own storage, so it must be used or copied before the value
// changes. Element 0 is not asked for when there is none.
std::string_view BytesOf(Value v) {
  std::size_t n = Len(v);
  if (n == 0) return {};
  return std::string_view(static_cast<const char*>(v.type()->ops.index(v.ptr(), 0)), n);
}

// Returns null when the type offers no hook. The cast depends on whoever registers under
// kMarshaler storing a MarshalerOps, as MarshalerHook does.
const MarshalerOps* MarshalerOf(const reflect::Type* t) {
  return static_cast<const MarshalerOps*>(t->FindHook(kMarshaler));
}

const MarshalerAttrOps* MarshalerAttrOf(const reflect::Type* t) {
  return static_cast<const MarshalerAttrOps*>(t->FindHook(kMarshalerAttr));
}

Attr TypeAttr(std::string type_name) { return Attr{xmlSchemaInstance, std::move(type_name)}; }

// Parent elements a record's fields are nested in, opened and closed as the fields need them.
class ParentStack {
 public:
  explicit ParentStack(Encoder& e, Error (Encoder::*write_end)(const Name&),
                       Error (Encoder::*write_start)(const StartElement&))
      : e_(e), write_end_(write_end), write_start_(write_start) {}

  // Closes the open parents that `parents` does not share, innermost first.
  Error trim(const std::vector<std::string>& parents) {
    // `split` is the length of the path both lists share. With a, b, c open and a, x wanted it is
    // 1: c is closed, then b, and a stays open. Opening x is left to push.
    std::size_t split = 0;
    while (split < parents.size() && split < stack_.size() && parents[split] == stack_[split]) {
      ++split;
    }
    for (std::size_t i = stack_.size(); i > split; --i) {
      if (Error err = (e_.*write_end_)(Name{"", stack_[i - 1]})) return err;
    }
    stack_.resize(split);
    return {};
  }
  // Opens `parents` from position `from` on, outermost first.
  Error push(const std::vector<std::string>& parents, std::size_t from) {
    for (std::size_t i = from; i < parents.size(); ++i) {
      if (Error err = (e_.*write_start_)(StartElement{Name{"", parents[i]}, {}})) return err;
      // Recorded only once its start tag is written, so the stack lists just the elements that
      // trim has to close.
      stack_.push_back(parents[i]);
    }
    return {};
  }
  std::size_t size() const { return stack_.size(); }

 private:
  Encoder& e_;
  Error (Encoder::*write_end_)(const Name&);
  Error (Encoder::*write_start_)(const StartElement&);
  std::vector<std::string> stack_;
};

}  // namespace

// This encoder has no destination, so Flush writes nothing and the whole document is still in out_
// when it is moved into the result.
base::Result<std::string> Marshal(Value v) {
  Encoder e;
  if (Error err = e.Encode(v)) return {{}, err};
  return {std::move(e.out_), {}};
}

// Flushes only on success. After an error the unsent text stays in the buffer, though a long
// document may already have sent earlier parts to its writer.
Error Encoder::Encode(Value v) {
  if (Error err = marshalValue(v, nullptr, nullptr)) return err;
  return Flush();
}

// The name and attributes of `start` take the place of those the value would choose. For a
// sequence each member gets them.
Error Encoder::EncodeElement(Value v, const StartElement& start) {
  if (Error err = marshalValue(v, nullptr, &start)) return err;
  return Flush();
}

// Gives the plain text of a scalar, string or byte sequence, not escaped; the callers escape it or
// wrap it as its place in the output demands.
Error Encoder::marshalSimple(Value val, std::string& text) const {
  const reflect::Type* t = val.type();
  if (reflect::IsSignedInt(t->kind)) {
    text = base::gofmt::FormatInt(t->ops.get_int(val.ptr()));
  } else if (reflect::IsUnsignedInt(t->kind)) {
    text = base::gofmt::FormatUint(t->ops.get_uint(val.ptr()));
  } else if (reflect::IsFloat(t->kind)) {
    // Precision -1 asks for the shortest digits that read back as the same value at the field's
    // own width, so a 32-bit 0.1 is written as 0.1 and not 0.10000000149011612.
    text = base::gofmt::FormatFloat(t->ops.get_float(val.ptr()), 'g', -1, t->Bits());
  } else if (t->kind == Kind::kString) {
    text = *t->ops.text(val.ptr());
  } else if (t->kind == Kind::kBool) {
    text = base::gofmt::FormatBool(t->ops.get_bool(val.ptr()));
  } else if ((t->kind == Kind::kArray || t->kind == Kind::kSlice) &&
             t->elem->kind == Kind::kUint8) {
    text = BytesOf(val);
  } else {
    return NewUnsupportedTypeError(t);
  }
  return {};
}

// Makes the start tag for types that write themselves through a hook or a text form. The
// template's name wins, then the field's, then the type's own. Fields that ask for it also get the
// type attribute.
base::Result<StartElement> Encoder::defaultStart(const reflect::Type* t, const fieldInfo* finfo,
                                                 const StartElement* start_template) const {
  StartElement start;
  if (start_template != nullptr) {
    start.Name = start_template->Name;
    start.Attr = start_template->Attr;
  } else if (finfo != nullptr && !finfo->name.empty()) {
    start.Name = Name{finfo->xmlns, finfo->name};
  } else if (!t->name.empty()) {
    start.Name.Local = t->name;
  } else if (t->kind == Kind::kPtr) {
    start.Name.Local = t->elem->name;
  }
  if (finfo != nullptr && (finfo->flags & fTypeAttr) != 0) {
    auto [type_name, err] = typeToString(t);
    if (err) return {{}, err};
    start.Attr.push_back(TypeAttr(std::move(type_name)));
  }
  return {std::move(start), {}};
}

// Writes one value as an element, calling itself for the members of sequences and, through
// marshalStruct, for the fields of records. Absent values and references write nothing and are no
// error.
Error Encoder::marshalValue(Value val, const fieldInfo* finfo, const StartElement* start_template) {
  if (start_template != nullptr && start_template->Name.Local.empty()) {
    return Error::New("xml: EncodeElement of StartElement with missing name");
  }
  if (!val) return {};
  // Tested before references are followed, so an absent pointer is omitted while a pointer to an
  // empty string still writes its element.
  if (finfo != nullptr && (finfo->flags & fOmitEmpty) != 0 && isEmptyValue(val)) return {};

  while (val.kind() == Kind::kInterface || val.kind() == Kind::kPtr) {
    if (IsNilRef(val)) return {};
    val = val.Elem();
  }
  const reflect::Type* typ = val.type();

  // The hook comes before the text form, and both before the test for sequences, so a sequence
  // type with its own form is written as one element and not once per member.
  if (const MarshalerOps* hook = MarshalerOf(typ)) {
    auto [start, err] = defaultStart(typ, finfo, start_template);
    if (err) return err;
    return marshalInterface(*hook, val, start);
  }
  if (typ->ops.marshal_text != nullptr) {
    auto [start, err] = defaultStart(typ, finfo, start_template);
    if (err) return err;
    return marshalTextInterface(val, start);
  }

  // Sequences have no element of their own: each member is one.
  if ((typ->kind == Kind::kSlice || typ->kind == Kind::kArray) && typ->elem->kind != Kind::kUint8) {
    std::size_t n = Len(val);
    for (std::size_t i = 0; i < n; ++i) {
      Value member(typ->elem, typ->ops.index(val.ptr(), i));
      // Members reuse the field's mapping and the template, so a field "n" holding 1 and 2 gives
      // "<n>1</n><n>2</n>", and an empty sequence writes nothing.
      if (Error err = marshalValue(member, finfo, start_template)) return err;
    }
    return {};
  }

  auto [tinfo, err] = getTypeInfo(typ);
  if (err) return err;

  // The name is settled in a fixed order: the template, the name the record's XMLName mapping
  // declares, a name held in that field at run time, the field this value sits in, and last the
  // type's own name.
  StartElement start;
  if (start_template != nullptr) {
    start.Name = start_template->Name;
    start.Attr = start_template->Attr;
  } else if (tinfo->xmlname) {
    const fieldInfo& xmlname = *tinfo->xmlname;
    if (!xmlname.name.empty()) {
      start.Name = Name{xmlname.xmlns, xmlname.name};
    } else if (const Name* held = value(xmlname, val, false).As<Name>();
               held != nullptr && !held->Local.empty()) {
      start.Name = *held;
    }
  }
  if (start.Name.Local.empty() && finfo != nullptr) start.Name = Name{finfo->xmlns, finfo->name};
  if (start.Name.Local.empty()) {
    // A type without a name, met outside a named field, leaves nothing to call the element.
    if (typ->name.empty()) return NewUnsupportedTypeError(typ);
    start.Name.Local = typ->name;
  }

  if (finfo != nullptr && (finfo->flags & fTypeAttr) != 0) {
    // `typ` is what was reached after following references, so a field that holds an interface
    // reports the concrete type of its value.
    auto [type_name, type_err] = typeToString(typ);
    if (type_err) return type_err;
    start.Attr.push_back(TypeAttr(std::move(type_name)));
  }

  // Attributes belong inside the start tag, so they are all collected here before writeStart runs;
  // marshalStruct passes over the same fields later.
  for (const fieldInfo& attr_field : tinfo->fields) {
    if ((attr_field.flags & fAttr) == 0) continue;
    Value fv = value(attr_field, val, false);
    if (!fv) continue;
    if ((attr_field.flags & fOmitEmpty) != 0 && isEmptyValue(fv)) continue;
    if (fv.kind() == Kind::kInterface && IsNilRef(fv)) continue;
    if (Error attr_err = marshalAttr(start, Name{attr_field.xmlns, attr_field.name}, fv)) {
      return attr_err;
    }
  }

  if (Error start_err = writeStart(start)) return start_err;

  if (typ->kind == Kind::kStruct) {
    if (Error struct_err = marshalStruct(*tinfo, val)) return struct_err;
  } else {
    std::string text;
    if (Error simple_err = marshalSimple(val, text)) return simple_err;
    EscapeString(text);
  }
  // Uses the very name given to writeStart, because writeEnd compares both the namespace and the
  // local name with the innermost open tag.
  if (Error end_err = writeEnd(start.Name)) return end_err;
  // Reports a buffer flush that failed while this element was being written, which stops the walk
  // early.
  return cachedWriteError();
}

// Adds the attributes for one field to `start`; nothing goes to the output yet. An attribute hook
// is tried first, then the text form, then sequences, a ready-made Attr and simple values. Absent
// references add nothing.
Error Encoder::marshalAttr(StartElement& start, const Name& name, Value val) {
  if (val.kind() == Kind::kPtr || val.kind() == Kind::kInterface) {
    if (IsNilRef(val)) return {};
    val = val.Elem();
  }
  if (const MarshalerAttrOps* hook = MarshalerAttrOf(val.type())) {
    auto [attr, err] = hook->MarshalXMLAttr(val.ptr(), name);
    if (err) return err;
    if (!attr.Name.Local.empty()) start.Attr.push_back(std::move(attr));
    return {};
  }
  if (val.type()->ops.marshal_text != nullptr) {
    auto [text, err] = val.type()->ops.marshal_text(val.ptr());
    if (err) return err;
    start.Attr.push_back(Attr{name, std::move(text)});
    return {};
  }
  if (val.kind() == Kind::kSlice && val.type()->elem->kind != Kind::kUint8) {
    std::size_t n = Len(val);
    for (std::size_t i = 0; i < n; ++i) {
      Value member(val.type()->elem, val.type()->ops.index(val.ptr(), i));
      // Each member becomes its own attribute under the same name, rather than one attribute with
      // a joined value.
      if (Error err = marshalAttr(start, name, member)) return err;
    }
    return {};
  }
  // A field of type Attr carries its own name, so the name from the mapping is not used.
  if (const Attr* whole = val.As<Attr>()) {
    start.Attr.push_back(*whole);
    return {};
  }
  std::string text;
  if (Error err = marshalSimple(val, text)) return err;
  start.Attr.push_back(Attr{name, std::move(text)});
  return {};
}

Error Encoder::marshalInterface(const MarshalerOps& hook, Value val, const StartElement& start) {
  // A marker on the tag stack keeps the hook from closing elements it did not open.
  pushTag(Name{});
  std::size_t n = open_tags_;
  if (Error err = hook.MarshalXML(val.ptr(), *this, start)) return err;
  // `n` already counts the marker. With two elements open it is 3; if the hook opens one more and
  // leaves it, the count is 4, and the error names the innermost unclosed element.
  if (open_tags_ > n) {
    return Error::New("xml: " + receiverType(val.type()) + ".MarshalXML wrote invalid XML: <" +
                      tags_[open_tags_ - 1].Local + "> not closed");
  }
  // Removes the marker alone. It went on through pushTag and not writeStart, so there is no end
  // tag to write and no prefix entry to release.
  --open_tags_;
  return {};
}

Error Encoder::marshalTextInterface(Value val, const StartElement& start) {
  if (Error err = writeStart(start)) return err;
  auto [text, err] = val.type()->ops.marshal_text(val.ptr());
  if (err) return err;
  EscapeString(text);
  return writeEnd(start.Name);
}

// Writes the fields in mapping order, between the tags marshalValue writes. Neighbouring fields
// share the parent elements their paths have in common: x and y under "a", then z under none, give
// "<a><x></x><y></y></a><z></z>".
Error Encoder::marshalStruct(const typeInfo& tinfo, Value val) {
  ParentStack parents(*this, &Encoder::writeEnd, &Encoder::writeStart);
  for (const fieldInfo& finfo : tinfo.fields) {
    if ((finfo.flags & fAttr) != 0) continue;
    Value vf = value(finfo, val, false);
    if (!vf) continue;  // inside an embedded record held by an absent reference

    switch (finfo.flags & fMode) {
      case fCDATA:
      case fCharData: {
        // Text needs the unshared parents closed first, or it would land inside an element opened
        // for an earlier field.
        if (Error err = parents.trim(finfo.parents)) return err;
        bool cdata = (finfo.flags & fMode) == fCDATA;
        std::string text;
        vf = Indirect(vf);
        if (IsNilRef(vf)) continue;
        if (vf.type()->ops.marshal_text != nullptr) {
          auto [t, err] = vf.type()->ops.marshal_text(vf.ptr());
          if (err) return err;
          text = std::move(t);
        } else {
          const reflect::Type* t = vf.type();
          bool simple = reflect::IsSignedInt(t->kind) || reflect::IsUnsignedInt(t->kind) ||
                        reflect::IsFloat(t->kind) || t->kind == Kind::kBool ||
                        t->kind == Kind::kString || t->IsBytes();
          // A text field whose type has no simple form is passed over without an error.
          if (!simple) continue;
          if (Error err = marshalSimple(vf, text)) return err;
        }
        if (cdata) {
          emitCDATA(out_, text);
        } else {
          escapeText(out_, text, true);
        }
        MaybeFlush();
        continue;
      }
      case fComment: {
        if (Error err = parents.trim(finfo.parents)) return err;
        vf = Indirect(vf);
        if (vf.kind() != Kind::kString && !vf.type()->IsBytes()) {
          return Error::New("xml: bad type for comment field of " + val.type()->String());
        }
        std::string_view text = vf.kind() == Kind::kString
                                    ? std::string_view(*vf.type()->ops.text(vf.ptr()))
                                    : BytesOf(vf);
        // An empty comment field writes nothing, not even its markers.
        if (text.empty()) continue;
        // A delta of 0 puts the comment on its own line and leaves the depth alone.
        writeIndent(0);
        out_.append("<!--");
        if (text.find("--") != std::string_view::npos) {
          return Error::New(R"(xml: comments must not contain "--")");
        }
        out_.append(text);
        // "--->" would not be a comment's end.
        if (text.back() == '-') WriteByte(' ');
        Write("-->");
        continue;
      }
      // Plain strings and unnamed byte sequences go out exactly as they are, without escaping, so
      // they must already be well-formed XML. Other types leave the switch and are written as
      // ordinary elements.
      case fInnerXML: {
        Value raw = Indirect(vf);
        if (raw.kind() == Kind::kString && raw.type()->name == "string") {
          Write(*raw.type()->ops.text(raw.ptr()));
          continue;
        }
        if (raw.type()->IsBytes() && raw.type()->name.empty()) {
          Write(BytesOf(raw));
          continue;
        }
        break;
      }
      case fElement:
      case fElement | fAny:
        if (Error err = parents.trim(finfo.parents)) return err;
        // After trim the stack holds just the shared part of the path, so push starts at its size.
        // An absent reference opens no parents, since it will write no element to put in them.
        if (finfo.parents.size() > parents.size() && !IsNilRef(vf)) {
          if (Error err = parents.push(finfo.parents, parents.size())) return err;
        }
        break;
      default:
        break;
    }
    if (Error err = marshalValue(vf, &finfo, nullptr)) return err;
  }
  // An empty path closes every parent still open. Without this the record's own end tag would not
  // match the innermost open tag, and writeEnd would refuse it.
  if (Error err = parents.trim({})) return err;
  return cachedWriteError();
}

}  // namespace peldor::torvane::dal25::xml
