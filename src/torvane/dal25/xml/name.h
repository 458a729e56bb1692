// The names and attributes of XML elements, shared by the tokenizer, the decoder, the encoder
// and the SOAP client. Plain values.
#pragma once

#include <string>

#include "base/reflect/type_of.h"

namespace peldor::torvane::dal25::xml {

// An element or attribute name. After namespace translation Space is the namespace name; a
// prefix that was never declared stays in Space as written.
struct Name {
  std::string Space;
  std::string Local;

  friend bool operator==(const Name&, const Name&) = default;
};
PELDOR_RECORD(Name, "xml", PELDOR_FIELD(Space, ""), PELDOR_FIELD(Local, ""))

struct Attr {
  xml::Name Name;
  std::string Value;

  friend bool operator==(const Attr&, const Attr&) = default;
};
PELDOR_RECORD(Attr, "xml", PELDOR_FIELD(Name, ""), PELDOR_FIELD(Value, ""))

}  // namespace peldor::torvane::dal25::xml
