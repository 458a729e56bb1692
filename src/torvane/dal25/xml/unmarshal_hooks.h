// Hooks for types that read themselves from XML. A type offers them with PELDOR_HOOKS:
//
//   struct Point { base::Error UnmarshalXML(Decoder& d, const StartElement& start); ... };
//   PELDOR_HOOKS(Point, xml::UnmarshalerHook<Point>())
//
// UnmarshalXML must read the element's tokens up to and including its end element;
// UnmarshalXMLAttr takes one attribute. (A text form, MarshalText/UnmarshalText members, needs no
// hook: the decoder sets such a value from the element's text.)
#pragma once

#include "base/errors/error.h"
#include "base/reflect/hooks.h"
#include "torvane/dal25/xml/name.h"
#include "torvane/dal25/xml/token.h"

namespace peldor::torvane::dal25::xml {

class Decoder;

struct UnmarshalerOps {
  base::Error (*UnmarshalXML)(void* self, Decoder& d, const StartElement& start);
};
struct UnmarshalerAttrOps {
  base::Error (*UnmarshalXMLAttr)(void* self, const Attr& attr);
};

inline const base::reflect::HookKey kUnmarshaler{"xml.Unmarshaler"};
inline const base::reflect::HookKey kUnmarshalerAttr{"xml.UnmarshalerAttr"};

template <class T>
base::reflect::Hook UnmarshalerHook() {
  static const UnmarshalerOps ops{+[](void* self, Decoder& d, const StartElement& start) {
    return static_cast<T*>(self)->UnmarshalXML(d, start);
  }};
  return {&kUnmarshaler, &ops};
}

template <class T>
base::reflect::Hook UnmarshalerAttrHook() {
  static const UnmarshalerAttrOps ops{
      +[](void* self, const Attr& attr) { return static_cast<T*>(self)->UnmarshalXMLAttr(attr); }};
  return {&kUnmarshalerAttr, &ops};
}

}  // namespace peldor::torvane::dal25::xml
