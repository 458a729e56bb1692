// Decoding of a record's element: its name, its attributes and the fields that take its content.
#include "base/reflect/registry.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/dal25/xml/typeinfo.h"
#include "torvane/dal25/xml/unmarshal_hooks.h"

namespace peldor::torvane::dal25::xml {
namespace {

namespace reflect = base::reflect;
using base::Error;
using reflect::Kind;
using reflect::Value;

const UnmarshalerAttrOps* UnmarshalerAttrOf(const reflect::Type* t) {
  return static_cast<const UnmarshalerAttrOps*>(t->FindHook(kUnmarshalerAttr));
}

// The text is kept twice, as the error's message and inside the payload.
Error NewUnmarshalError(std::string text) {
  UnmarshalError e{text};
  return Error::WithPayload(std::move(text), std::move(e));
}

// The element's name and name space against those the record's name field requires; the field
// receives the name.
Error checkElementName(const typeInfo& tinfo, Value sv, const StartElement& start) {
  if (!tinfo.xmlname) return {};
  const fieldInfo& finfo = *tinfo.xmlname;
  // An empty name or name space in the field places no demand on the element. With the name "item"
  // required, "<entry>" fails here before any attribute is stored.
  if (!finfo.name.empty() && finfo.name != start.Name.Local) {
    return NewUnmarshalError("expected element type <" + finfo.name + "> but have <" +
                             start.Name.Local + ">");
  }
  if (!finfo.xmlns.empty() && finfo.xmlns != start.Name.Space) {
    std::string e =
        "expected element <" + finfo.name + "> in name space " + finfo.xmlns + " but have ";
    e += start.Name.Space.empty() ? "no name space" : start.Name.Space;
    return NewUnmarshalError(std::move(e));
  }
  if (Name* name = value(finfo, sv, true).As<Name>()) *name = start.Name;
  return {};
}

}  // namespace

// A record: its name is checked and its attributes stored now; its fields for character data,
// comments, inner XML and unnamed children become the element's targets.
Error Decoder::structTargets(Value val, const StartElement& start, elementTargets& targets) {
  // A bare Name target records the element's name and sets no targets, so readElement then drops
  // the text and skips the children.
  if (Name* name = val.As<Name>()) {
    *name = start.Name;
    return {};
  }
  auto [tinfo, err] = getTypeInfo(val.type());
  if (err) return err;
  targets.record = val;
  targets.tinfo = tinfo;
  // The name check comes first so that an element of the wrong type leaves the attribute fields
  // untouched.
  if (Error name_err = checkElementName(*tinfo, val, start)) return name_err;
  if (Error attr_err = unmarshalAttrs(*tinfo, val, start)) return attr_err;

  for (const fieldInfo& finfo : tinfo->fields) {
    switch (finfo.flags & fMode) {
      case fCDATA:
      case fCharData:
        // For each kind of content the first field in tinfo's order wins; later ones are ignored.
        if (!targets.data) targets.data = value(finfo, val, true);
        break;
      case fComment:
        if (!targets.comment) targets.comment = value(finfo, val, true);
        break;
      case fAny:
      case fAny | fElement:
        if (!targets.any) targets.any = value(finfo, val, true);
        break;
      case fInnerXML:
        if (!targets.xml) {
          targets.xml = value(finfo, val, true);
          // The start tag has been read in full, so recording begins with the first byte of
          // content. If an outer element is recording already, its buffer is shared: this element
          // only notes where its part begins, and recording_here stays unset so that readElement
          // does not clear the outer element's bytes.
          if (!saving_) {
            saving_ = true;
            targets.recording_here = true;
            saved_.clear();
            targets.xml_index = 0;
          } else {
            targets.xml_index = savedOffset();
          }
        }
        break;
      default:
        break;
    }
  }
  return {};
}

// The field loop does not stop at a match, so one attribute can fill several fields of the same
// name. The catch-all field gets an attribute only when no named field matched it.
Error Decoder::unmarshalAttrs(const typeInfo& tinfo, Value sv, const StartElement& start) {
  for (const Attr& a : start.Attr) {
    bool handled = false;
    const fieldInfo* any = nullptr;
    for (const fieldInfo& finfo : tinfo.fields) {
      int mode = finfo.flags & fMode;
      if (mode == fAttr) {
        Value strv = value(finfo, sv, true);
        if (a.Name.Local == finfo.name && (finfo.xmlns.empty() || finfo.xmlns == a.Name.Space)) {
          // Set before the type attribute is passed over, so that attribute does not fall to the
          // catch-all field either.
          handled = true;
          // The type attribute reaches only fields that ask for it.
          if (isTypeAttr(a.Name) && (finfo.flags & fTypeAttr) == 0) continue;
          if (Error attr_err = unmarshalAttr(strv, a)) return attr_err;
        }
      } else if (mode == (fAny | fAttr) && any == nullptr) {
        any = &finfo;
      }
    }
    if (!handled && any != nullptr) {
      if (Error any_err = unmarshalAttr(value(*any, sv, true), a)) return any_err;
    }
  }
  return {};
}

// After following a reference, the type's attribute hook comes before its text hook, and both
// before any handling by kind, so a slice type with a hook decodes the attribute as a whole.
Error Decoder::unmarshalAttr(Value val, const Attr& attr) {
  if (val.kind() == Kind::kPtr) val = val.Elem();
  if (const UnmarshalerAttrOps* hook = UnmarshalerAttrOf(val.type())) {
    return hook->UnmarshalXMLAttr(val.ptr(), attr);
  }
  if (val.type()->ops.unmarshal_text != nullptr) {
    return val.type()->ops.unmarshal_text(val.ptr(), attr.Value);
  }
  // Each attribute adds one entry, decoded by this same method, which is how a catch-all slice of
  // Attr collects name and value together. A failed entry is removed again. A byte slice goes on
  // to copyValue instead.
  if (val.kind() == Kind::kSlice && val.type()->elem->kind != Kind::kUint8) {
    Value entry = growSlice(val);
    if (Error err = unmarshalAttr(entry, attr)) {
      shrinkSlice(val);
      return err;
    }
    return {};
  }
  if (Attr* whole = val.As<Attr>()) {
    *whole = attr;
    return {};
  }
  return copyValue(val, attr.Value);
}

}  // namespace peldor::torvane::dal25::xml
