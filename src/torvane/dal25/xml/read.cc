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

// Built on first use as a function-local static and then returned by reference, so repeated
// failures share one value.
const Error& errNonPointer() {
  static const Error err = Error::New("non-pointer passed to Unmarshal");
  return err;
}

// The cast is valid only while the hook stored under kUnmarshaler is an UnmarshalerOps; the caller
// takes null to mean that the type has no such hook.
const UnmarshalerOps* UnmarshalerOf(const reflect::Type* t) {
  return static_cast<const UnmarshalerOps*>(t->FindHook(kUnmarshaler));
}

// Comments and inner XML go to a text or a byte field; any other field is left alone.
void StoreText(Value dst, std::string_view text) {
  // An unset dst means that the record has no field for this text; readElement calls here for the
  // comment and the inner XML without checking first.
  if (!dst) return;
  if (dst.kind() == Kind::kString) {
    *dst.type()->ops.text(dst.ptr()) = text;
  } else if (dst.type()->IsBytes()) {
    setBytes(dst, text);
  }
}

}  // namespace

// The decoder borrows the bytes of data and lives only for this call.
Error Unmarshal(std::string_view data, Value target) {
  Decoder d(data);
  return d.Decode(target);
}

// With start given, that tag has already been read and the decoder stands just inside its element.
// Without it, tokens ahead of the next start tag are dropped, and input that ends first comes back
// as Token's error.
Error Decoder::DecodeElement(Value target, const StartElement* start) {
  if (!target || target.ptr() == nullptr) return errNonPointer();
  if (start != nullptr) return unmarshal(target, *start);
  for (;;) {
    auto [tok, err] = Token();
    if (err) return err;
    if (auto* s = std::get_if<StartElement>(&tok)) return unmarshal(target, *s);
  }
}

// The start tag must have been read already, hence depth 1: the rest of "<a><b/></a>" takes depth
// to 2, 1 and 0. Counting in a loop, not recursing, keeps deep unwanted content off the call
// stack.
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
  // Checked before the increment, so a failed Descend leaves nesting_ as it was and callers step
  // back only after a success. The limit bounds the recursion through unmarshalChild and
  // unmarshalPath.
  if (nesting_ >= MaxDepth) {
    return Error::New("xml: elements nest deeper than the decoder's limit of " +
                      std::to_string(MaxDepth));
  }
  ++nesting_;
  return {};
}

// The first type attribute wins; if it is absent or empty, the holder's own type name is looked
// up. Built-in names come before TypeFunc, which therefore cannot replace one. Null means that no
// type is known.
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

// Narrows val step by step, and the order decides who decodes: an empty holder is filled first,
// then references are followed, then the type's own element hook is tried, then its text hook, and
// only then its kind. Each successful path consumes the element through its end tag.
Error Decoder::unmarshal(Value val, const StartElement& start) {
  if (auto [made, err] = unmarshalIntoEmptyHolder(val, start); made || err) return err;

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

  elementTargets targets;
  switch (val.kind()) {
    // The holder could not be filled, or what it holds is no reference. The element is still
    // consumed, or its content would be read as the parent's.
    case Kind::kInterface:
      return Skip();
    case Kind::kSlice: {
      // A byte slice takes the element's text as one value. Any other slice gains one entry per
      // element, so three repeated elements make three calls and three entries in document order;
      // an entry that fails to decode is taken off again.
      if (val.type()->elem->kind == Kind::kUint8) {
        targets.data = val;
        break;
      }
      Value entry = growSlice(val);
      if (Error err = unmarshal(entry, start)) {
        shrinkSlice(val);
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
      targets.data = val;
      break;
    case Kind::kStruct:
      if (Error err = structTargets(val, start, targets)) return err;
      break;
    default:
      return Error::New("unknown type " + val.type()->String());
  }
  return readElement(targets);
}

// An empty polymorphic holder: the type attribute (or the holder's own type name) says what to
// make. (Handles, which are interfaces no codec enters, cannot hold a value.) False when `val`
// is not such a holder or no type is known by that name.
base::Result<bool> Decoder::unmarshalIntoEmptyHolder(Value val, const StartElement& start) {
  if (val.kind() != Kind::kInterface || val.type()->ops.emplace == nullptr ||
      val.type()->ops.dyn_type(val.ptr()) != nullptr) {
    return {false, {}};
  }
  const reflect::Type* typ = typeForElement(val, start);
  if (typ == nullptr) return {false, {}};
  const reflect::Type* iface = val.type();
  // The value type is tried before its pointer type. Either way the new object is decoded first
  // and handed to the holder after that, so a failed decode leaves the holder empty.
  if (reflect::Implements(typ, iface)) {
    std::shared_ptr<void> made = typ->New();
    if (Error err = unmarshal(Value(typ, made.get()), start)) return {true, err};
    static_cast<reflect::Interface*>(val.ptr())->Set(typ, std::move(made));
    return {true, {}};
  }
  if (typ->pointer != nullptr && reflect::Implements(typ->pointer, iface)) {
    std::shared_ptr<void> ref = typ->pointer->New();
    Value referenced(typ, typ->pointer->ops.deref(ref.get()));
    if (Error err = unmarshal(referenced, start)) return {true, err};
    static_cast<reflect::Interface*>(val.ptr())->Set(typ->pointer, std::move(ref));
    return {true, {}};
  }
  return {true, Error::New("xml: type " + typ->String() + " named for <" + start.Name.Local +
                           "> does not satisfy " + iface->String())};
}

// Reads the element's content up to its end, hands its children to the record's fields and
// stores its character data, comments and inner XML.
Error Decoder::readElement(elementTargets& targets) {
  std::string data;
  std::string comment;
  std::string xml_data;
  for (;;) {
    // Taken before each token is read, so that when the token proves to be the end tag this offset
    // marks where the inner XML stops.
    std::size_t saved_offset = targets.xml ? savedOffset() : 0;
    auto [tok, err] = Token();
    if (err) return err;
    // unmarshalChild consumes the whole child, so an end element seen in this loop is the current
    // element's own.
    if (auto* child = std::get_if<StartElement>(&tok)) {
      if (Error child_err = unmarshalChild(targets, *child)) return child_err;
    } else if (std::holds_alternative<EndElement>(tok)) {
      if (targets.xml) {
        xml_data = saved_.substr(targets.xml_index, saved_offset - targets.xml_index);
        // Only the element that began the recording ends it; an inner one shares saved_ with an
        // outer one that still needs the bytes.
        if (targets.recording_here) {
          saving_ = false;
          saved_.clear();
        }
      }
      break;
    } else if (auto* text = std::get_if<CharData>(&tok)) {
      // Text on both sides of a child is joined: "a<b/>c" gives "ac".
      if (targets.data) data += text->Data.view();
    } else if (auto* c = std::get_if<Comment>(&tok)) {
      if (targets.comment) comment += c->Data.view();
    }
  }

  // Runs for an element without text too, with data empty.
  if (Value target = targets.data) {
    if (target.kind() == Kind::kPtr) target = target.Elem();
    if (target.type()->ops.unmarshal_text != nullptr) {
      if (Error err = target.type()->ops.unmarshal_text(target.ptr(), data)) return err;
    } else if (Error err = copyValue(targets.data, data)) {
      return err;
    }
  }
  StoreText(targets.comment, comment);
  StoreText(targets.xml, xml_data);
  return {};
}

// Offers the child to the record's element fields, then to its field for unnamed children, and
// skips it if neither takes it. A target that is no record has its children skipped. Descend and
// the decrement at the end must stay paired, or nesting_ would drift.
Error Decoder::unmarshalChild(elementTargets& targets, const StartElement& child) {
  if (Error deeper = Descend()) return deeper;
  Error err;
  bool consumed = false;
  if (targets.record) {
    auto [taken, path_err] = unmarshalPath(*targets.tinfo, targets.record, {}, child);
    consumed = taken;
    err = path_err;
    if (!err && !consumed && targets.any) {
      consumed = true;
      err = unmarshal(targets.any, child);
    }
  }
  if (!err && !consumed) err = Skip();
  --nesting_;
  return err;
}

// Matches start against field paths, where parents holds the path walked so far. For a field c
// below a and b, "a" makes parents {a}, "b" makes it {a, b}, and "c" then matches the name and is
// decoded. Each level scans the fields again, so fields that share a parent are filled from one
// pass over it. False means that nothing was read.
base::Result<bool> Decoder::unmarshalPath(const typeInfo& tinfo, Value sv,
                                          std::vector<std::string> parents,
                                          const StartElement& start) {
  bool recurse = false;
  for (const fieldInfo& finfo : tinfo.fields) {
    if ((finfo.flags & fElement) == 0 || finfo.parents.size() < parents.size() ||
        (!finfo.xmlns.empty() && finfo.xmlns != start.Name.Space)) {
      continue;
    }
    // The size test above guarantees that finfo.parents is long enough for this comparison.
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
    // From here on the parent's tag is used up, so the result is true even if no field matches
    // inside it.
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

Error Decoder::unmarshalInterface(const UnmarshalerOps& hook, Value val,
                                  const StartElement& start) {
  // The hook's reads end at the element's end.
  pushEOF();
  // While this is above zero RawToken refuses to run, since it would bypass the end marker that
  // Token honours.
  ++unmarshal_depth_;
  Error err = hook.UnmarshalXML(val.ptr(), *this, start);
  --unmarshal_depth_;
  if (err) {
    popEOF();
    return err;
  }
  // The marker is on top only once the element and its bindings have been popped. Anything still
  // above it means that the hook stopped early.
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
      // Text inside child elements is dropped: "a<b>x</b>c" gives "ac".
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
  // Steps onto the start entry itself. Its bindings were pushed before it and lie directly below,
  // so the marker goes under them and they are undone before it surfaces.
  --at;
  while (at > 0 && stk_[at - 1].kind == StackKind::kNs) --at;
  stk_.insert(stk_.begin() + static_cast<long>(at), StackEntry{StackKind::kEof, {}, false});
}

bool Decoder::popEOF() {
  if (stk_.empty() || stk_.back().kind != StackKind::kEof) return false;
  stk_.pop_back();
  return true;
}

}  // namespace peldor::torvane::dal25::xml
