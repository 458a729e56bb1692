// Hooks for types that write themselves as XML. A type offers them with PELDOR_HOOKS:
//
//   struct Point { base::Error MarshalXML(Encoder& e, const StartElement& start) const; ... };
//   PELDOR_HOOKS(Point, xml::MarshalerHook<Point>())
//
// MarshalXML writes the whole element through the encoder's token operations, closing every
// element it opens; MarshalXMLAttr makes the attribute for `name` (an empty local name adds
// none). A text form (MarshalText/UnmarshalText members) needs no hook.
#pragma once

#include "base/errors/error.h"
#include "base/reflect/hooks.h"
#include "torvane/dal25/xml/name.h"
#include "torvane/dal25/xml/token.h"

namespace peldor::torvane::dal25::xml {

class Encoder;

struct MarshalerOps {
  base::Error (*MarshalXML)(const void* self, Encoder& e, const StartElement& start);
};
struct MarshalerAttrOps {
  base::Result<Attr> (*MarshalXMLAttr)(const void* self, const Name& name);
};

inline const base::reflect::HookKey kMarshaler{"xml.Marshaler"};
inline const base::reflect::HookKey kMarshalerAttr{"xml.MarshalerAttr"};

template <class T>
base::reflect::Hook MarshalerHook() {
  static const MarshalerOps ops{+[](const void* self, Encoder& e, const StartElement& start) {
    return static_cast<const T*>(self)->MarshalXML(e, start);
  }};
  return {&kMarshaler, &ops};
}

template <class T>
base::reflect::Hook MarshalerAttrHook() {
  static const MarshalerAttrOps ops{+[](const void* self, const Name& name) {
    return static_cast<const T*>(self)->MarshalXMLAttr(name);
  }};
  return {&kMarshalerAttr, &ops};
}

}  // namespace peldor::torvane::dal25::xml
