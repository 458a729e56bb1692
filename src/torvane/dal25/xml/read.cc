// Decoding of elements into records: the Decoder's half that walks field descriptors.
#include <algorithm>
#include <cstring>

#include "base/gofmt/strconv.h"
#include "base/reflect/registry.h"
#include "base/strings/strings.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/dal25/xml/typeinfo.h"
#include "torvane/dal25/xml/unmarshal_hooks.h"

namespace peldor::torvane::dal25::xml {
namespace {

namespace reflect = base::reflect;
using base::Error;
using reflect::Kind;
using reflect::Value;

const Error& errNonPointer() {
  static const Error err = Error::New("non-pointer passed to Unmarshal");
  return err;
}

Error NewUnmarshalError(std::string text) {
  UnmarshalError e{text};
  return Error::WithPayload(std::move(text), std::move(e));
}

const UnmarshalerOps* UnmarshalerOf(const reflect::Type* t) {
  return static_cast<const UnmarshalerOps*>(t->FindHook(kUnmarshaler));
}

const UnmarshalerAttrOps* UnmarshalerAttrOf(const reflect::Type* t) {
  return static_cast<const UnmarshalerAttrOps*>(t->FindHook(kUnmarshalerAttr));
}

// Appends a zero element to a sequence and returns it.
Value Grow(Value seq) {
  std::size_t n = seq.type()->ops.len(seq.ptr());
  seq.type()->ops.resize(seq.ptr(), n + 1);
  return Value(seq.type()->elem, seq.type()->ops.index(seq.ptr(), n));
}

void Shrink(Value seq) {
  std::size_t n = seq.type()->ops.len(seq.ptr());
  seq.type()->ops.resize(seq.ptr(), n - 1);
}

void SetBytes(Value dst, std::string_view bytes) {
  dst.type()->ops.resize(dst.ptr(), bytes.size());
  if (!bytes.empty()) std::memcpy(dst.type()->ops.index(dst.ptr(), 0), bytes.data(), bytes.size());
}

}  // namespace

Error Unmarshal(std::string_view data, Value target) {
  Decoder d(data);
  return d.Decode(target);
}

Error Decoder::DecodeElement(Value target, const StartElement* start) {
  if (!target || target.ptr() == nullptr) return errNonPointer();
  if (start != nullptr) return unmarshal(target, *start);
  for (;;) {
    auto [tok, err] = Token();
    if (err) return err;
    if (auto* s = std::get_if<StartElement>(&tok)) return unmarshal(target, *s);
  }
}

Error Decoder::Skip() {
  int depth = 1;
  while (depth > 0) {
    auto [tok, err] = Token();
    if (err) return err;
    if (std::holds_alternative<StartElement>(tok)) {
      ++depth;
    } else if (std::holds_alternative<EndElement>(tok)) {
      --depth;
    }
  }
  return {};
}

// One more element is entered below the one being decoded.
Error Decoder::Descend() {
  if (nesting_ >= MaxDepth) {
    return Error::New("xml: elements nest deeper than the decoder's limit of " +
                      std::to_string(MaxDepth));
  }
  ++nesting_;
  return {};
}

const reflect::Type* Decoder::typeForElement(Value val, const StartElement& start) const {
  std::string name;
  for (const Attr& a : start.Attr) {
    if (isTypeAttr(a.Name)) {
      name = a.Value;
      break;
    }
  }
  if (name.empty()) name = val.type()->name;
  const auto& builtin = stringToTypeMap();
  if (auto it = builtin.find(name); it != builtin.end()) return it->second;
  if (TypeFunc) return TypeFunc(name);
  return nullptr;
}

Error Decoder::unmarshal(Value val, const StartElement& start) {
  // An empty polymorphic holder: the type attribute (or the holder's own type name) says what
  // to make. (Handles, which are interfaces no codec enters, cannot hold a value.)
  if (val.kind() == Kind::kInterface && val.type()->ops.emplace != nullptr &&
      val.type()->ops.dyn_type(val.ptr()) == nullptr) {
    if (const reflect::Type* typ = typeForElement(val, start)) {
      const reflect::Type* iface = val.type();
      if (reflect::Implements(typ, iface)) {
        std::shared_ptr<void> made = typ->New();
        if (Error err = unmarshal(Value(typ, made.get()), start)) return err;
        static_cast<reflect::Interface*>(val.ptr())->Set(typ, std::move(made));
        return {};
      }
      if (typ->pointer != nullptr && reflect::Implements(typ->pointer, iface)) {
        std::shared_ptr<void> ref = typ->pointer->New();
        Value referenced(typ, typ->pointer->ops.deref(ref.get()));
        if (Error err = unmarshal(referenced, start)) return err;
        static_cast<reflect::Interface*>(val.ptr())->Set(typ->pointer, std::move(ref));
        return {};
      }
      return Error::New("xml: type " + typ->String() + " named for <" + start.Name.Local +
                        "> does not satisfy " + iface->String());
    }
  }

  // A holder that holds a reference is decoded through it.
  if (val.kind() == Kind::kInterface && val.type()->ops.dyn_type(val.ptr()) != nullptr) {
    Value held = val.Elem();
    if (held.kind() == Kind::kPtr && !held.IsNil()) val = held;
  }
  if (val.kind() == Kind::kPtr) val = val.Elem();

  if (const UnmarshalerOps* hook = UnmarshalerOf(val.type())) {
    return unmarshalInterface(*hook, val, start);
  }
  if (val.type()->ops.unmarshal_text != nullptr) return unmarshalTextInterface(val);

  Value save_data;
  Value save_comment;
  Value save_xml;
  std::size_t save_xml_index = 0;
  bool recording_here = false;
  std::string save_xml_data;
  Value save_any;
  Value sv;
  const typeInfo* tinfo = nullptr;

  switch (val.kind()) {
    case Kind::kInterface:
      return Skip();
    case Kind::kSlice: {
      if (val.type()->elem->kind == Kind::kUint8) {
        save_data = val;
        break;
      }
      Value entry = Grow(val);
      if (Error err = unmarshal(entry, start)) {
        Shrink(val);
        return err;
      }
      return {};
    }
    case Kind::kBool:
    case Kind::kFloat32:
    case Kind::kFloat64:
    case Kind::kInt:
    case Kind::kInt8:
    case Kind::kInt16:
    case Kind::kInt32:
    case Kind::kInt64:
    case Kind::kUint:
    case Kind::kUint8:
    case Kind::kUint16:
    case Kind::kUint32:
    case Kind::kUint64:
    case Kind::kUintptr:
    case Kind::kString:
      save_data = val;
      break;
    case Kind::kStruct: {
      if (Name* name = val.As<Name>()) {
        *name = start.Name;
        break;
      }
      sv = val;
      auto [found, err] = getTypeInfo(val.type());
      if (err) return err;
      tinfo = found;
      if (tinfo->xmlname) {
        const fieldInfo& finfo = *tinfo->xmlname;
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
      }

      for (const Attr& a : start.Attr) {
        bool handled = false;
        const fieldInfo* any = nullptr;
        for (const fieldInfo& finfo : tinfo->fields) {
          int mode = finfo.flags & fMode;
          if (mode == fAttr) {
            Value strv = value(finfo, sv, true);
            if (a.Name.Local == finfo.name &&
                (finfo.xmlns.empty() || finfo.xmlns == a.Name.Space)) {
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

      for (const fieldInfo& finfo : tinfo->fields) {
        switch (finfo.flags & fMode) {
          case fCDATA:
          case fCharData:
            if (!save_data) save_data = value(finfo, sv, true);
            break;
          case fComment:
            if (!save_comment) save_comment = value(finfo, sv, true);
            break;
          case fAny:
          case fAny | fElement:
            if (!save_any) save_any = value(finfo, sv, true);
            break;
          case fInnerXML:
            if (!save_xml) {
              save_xml = value(finfo, sv, true);
              if (!saving_) {
                saving_ = true;
                recording_here = true;
                saved_.clear();
                save_xml_index = 0;
              } else {
                save_xml_index = savedOffset();
              }
            }
            break;
          default:
            break;
        }
      }
      break;
    }
    default:
      return Error::New("unknown type " + val.type()->String());
  }

  std::string data;
  std::string comment;
  for (;;) {
    std::size_t saved_offset = save_xml ? savedOffset() : 0;
    auto [tok, err] = Token();
    if (err) return err;
    if (auto* child = std::get_if<StartElement>(&tok)) {
      if (Error deeper = Descend()) return deeper;
      Error child_err;
      bool consumed = false;
      if (sv) {
        auto [taken, path_err] = unmarshalPath(*tinfo, sv, {}, *child);
        consumed = taken;
        child_err = path_err;
        if (!child_err && !consumed && save_any) {
          consumed = true;
          child_err = unmarshal(save_any, *child);
        }
      }
      if (!child_err && !consumed) child_err = Skip();
      --nesting_;
      if (child_err) return child_err;
    } else if (std::holds_alternative<EndElement>(tok)) {
      if (save_xml) {
        save_xml_data = saved_.substr(save_xml_index, saved_offset - save_xml_index);
        if (recording_here) {
          saving_ = false;
          saved_.clear();
        }
      }
      break;
    } else if (auto* text = std::get_if<CharData>(&tok)) {
      if (save_data) data += text->Data.view();
    } else if (auto* c = std::get_if<Comment>(&tok)) {
      if (save_comment) comment += c->Data.view();
    }
  }

  if (save_data) {
    Value target = save_data;
    if (target.kind() == Kind::kPtr) target = target.Elem();
    if (target.type()->ops.unmarshal_text != nullptr) {
      if (Error err = target.type()->ops.unmarshal_text(target.ptr(), data)) return err;
    } else if (Error err = copyValue(save_data, data)) {
      return err;
    }
  }
  if (save_comment) {
    if (save_comment.kind() == Kind::kString) {
      *save_comment.type()->ops.text(save_comment.ptr()) = comment;
    } else if (save_comment.type()->IsBytes()) {
      SetBytes(save_comment, comment);
    }
  }
  if (save_xml) {
    if (save_xml.kind() == Kind::kString) {
      *save_xml.type()->ops.text(save_xml.ptr()) = save_xml_data;
    } else if (save_xml.type()->IsBytes()) {
      SetBytes(save_xml, save_xml_data);
    }
  }
  return {};
}

base::Result<bool> Decoder::unmarshalPath(const typeInfo& tinfo, Value sv,
                                          std::vector<std::string> parents,
                                          const StartElement& start) {
  bool recurse = false;
  for (const fieldInfo& finfo : tinfo.fields) {
    if ((finfo.flags & fElement) == 0 || finfo.parents.size() < parents.size() ||
        (!finfo.xmlns.empty() && finfo.xmlns != start.Name.Space)) {
      continue;
    }
    if (!std::equal(parents.begin(), parents.end(), finfo.parents.begin())) continue;
    if (finfo.parents.size() == parents.size() && finfo.name == start.Name.Local) {
      return {true, unmarshal(value(finfo, sv, true), start)};
    }
    if (finfo.parents.size() > parents.size() &&
        finfo.parents[parents.size()] == start.Name.Local) {
      // A parent element of this field: read inside it. No field path is the prefix of another.
      recurse = true;
      parents.assign(finfo.parents.begin(),
                     finfo.parents.begin() + static_cast<long>(parents.size()) + 1);
      break;
    }
  }
  if (!recurse) return {false, {}};
  for (;;) {
    auto [tok, err] = Token();
    if (err) return {true, err};
    if (auto* child = std::get_if<StartElement>(&tok)) {
      if (Error deeper = Descend()) return {true, deeper};
      auto [taken, child_err] = unmarshalPath(tinfo, sv, parents, *child);
      if (!child_err && !taken) child_err = Skip();
      --nesting_;
      if (child_err) return {true, child_err};
    } else if (std::holds_alternative<EndElement>(tok)) {
      return {true, {}};
    }
  }
}

Error Decoder::unmarshalAttr(Value val, const Attr& attr) {
  if (val.kind() == Kind::kPtr) val = val.Elem();
  if (const UnmarshalerAttrOps* hook = UnmarshalerAttrOf(val.type())) {
    return hook->UnmarshalXMLAttr(val.ptr(), attr);
  }
  if (val.type()->ops.unmarshal_text != nullptr) {
    return val.type()->ops.unmarshal_text(val.ptr(), attr.Value);
  }
  if (val.kind() == Kind::kSlice && val.type()->elem->kind != Kind::kUint8) {
    Value entry = Grow(val);
    if (Error err = unmarshalAttr(entry, attr)) {
      Shrink(val);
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

Error Decoder::unmarshalInterface(const UnmarshalerOps& hook, Value val,
                                  const StartElement& start) {
  // The hook's reads end at the element's end.
  pushEOF();
  ++unmarshal_depth_;
  Error err = hook.UnmarshalXML(val.ptr(), *this, start);
  --unmarshal_depth_;
  if (err) {
    popEOF();
    return err;
  }
  if (!popEOF()) {
    return Error::New("xml: " + receiverType(val.type()) +
                      ".UnmarshalXML did not consume entire <" + start.Name.Local + "> element");
  }
  return {};
}

Error Decoder::unmarshalTextInterface(Value val) {
  std::string text;
  int depth = 1;
  while (depth > 0) {
    auto [tok, err] = Token();
    if (err) return err;
    if (auto* c = std::get_if<CharData>(&tok)) {
      if (depth == 1) text += c->Data.view();
    } else if (std::holds_alternative<StartElement>(tok)) {
      ++depth;
    } else if (std::holds_alternative<EndElement>(tok)) {
      --depth;
    }
  }
  return val.type()->ops.unmarshal_text(val.ptr(), text);
}

// Places the end-of-input marker below the innermost open element and the namespace bindings it
// made, so that a hook reading that element sees the input end at the element's end.
void Decoder::pushEOF() {
  std::size_t at = stk_.size();
  while (at > 0 && stk_[at - 1].kind != StackKind::kStart) --at;
  if (at == 0) return;
  --at;
  while (at > 0 && stk_[at - 1].kind == StackKind::kNs) --at;
  stk_.insert(stk_.begin() + static_cast<long>(at), StackEntry{StackKind::kEof, {}, false});
}

bool Decoder::popEOF() {
  if (stk_.empty() || stk_.back().kind != StackKind::kEof) return false;
  stk_.pop_back();
  return true;
}

Error copyValue(Value dst, std::string_view text) {
  if (!dst) return {};
  const reflect::Type* declared = dst.type();
  if (dst.kind() == Kind::kPtr) dst = dst.Elem();
  const reflect::Type* t = dst.type();
  Kind kind = t->kind;
  if (reflect::IsSignedInt(kind)) {
    if (text.empty()) {
      t->ops.set_int(dst.ptr(), 0);
      return {};
    }
    auto [v, err] =
        base::gofmt::ParseInt(base::strings::Trim(text, base::strings::kAsciiSpace), 10, t->Bits());
    if (err) return err;
    t->ops.set_int(dst.ptr(), v);
    return {};
  }
  if (reflect::IsUnsignedInt(kind)) {
    if (!text.empty() && text.front() == '-') {
      // A negative number for an unsigned field is its two's-complement form at the width.
      auto [v, err] = base::gofmt::ParseInt(text, 10, t->Bits());
      if (err) return err;
      std::uint64_t bits = 0;
      switch (t->Bits()) {
        case 8:
          bits = static_cast<std::uint8_t>(v);
          break;
        case 16:
          bits = static_cast<std::uint16_t>(v);
          break;
        case 32:
          bits = static_cast<std::uint32_t>(v);
          break;
        case 64:
          bits = static_cast<std::uint64_t>(v);
          break;
      }
      t->ops.set_uint(dst.ptr(), bits);
      return {};
    }
    if (text.empty()) {
      t->ops.set_uint(dst.ptr(), 0);
      return {};
    }
    auto [v, err] = base::gofmt::ParseUint(base::strings::Trim(text, base::strings::kAsciiSpace),
                                           10, t->Bits());
    if (err) return err;
    t->ops.set_uint(dst.ptr(), v);
    return {};
  }
  if (reflect::IsFloat(kind)) {
    if (text.empty()) {
      t->ops.set_float(dst.ptr(), 0);
      return {};
    }
    auto [v, err] =
        base::gofmt::ParseFloat(base::strings::Trim(text, base::strings::kAsciiSpace), t->Bits());
    if (err) return err;
    t->ops.set_float(dst.ptr(), v);
    return {};
  }
  if (kind == Kind::kBool) {
    if (text.empty()) {
      t->ops.set_bool(dst.ptr(), false);
      return {};
    }
    auto [v, err] = base::gofmt::ParseBool(base::strings::Trim(text, base::strings::kAsciiSpace));
    if (err) return err;
    t->ops.set_bool(dst.ptr(), v);
    return {};
  }
  if (kind == Kind::kString) {
    t->ops.text(dst.ptr())->assign(text);
    return {};
  }
  if (t->IsBytes()) {
    SetBytes(dst, text);
    return {};
  }
  return Error::New("cannot unmarshal into " + declared->String());
}

}  // namespace peldor::torvane::dal25::xml
