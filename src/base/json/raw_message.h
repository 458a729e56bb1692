// RawMessage: a record field that holds JSON text as it is (Go's json.RawMessage). Writing
// checks it, compacts it and escapes HTML characters in it; invalid text fails the write; empty
// text is written null. Reading stores the compact text of the value found.
// Its descriptor reports the type "json.RawMessage" with the kind "string" (Go's kind is
// "slice": the text is bytes there).
#pragma once

#include "base/reflect/text_enum.h"

namespace peldor::base::json {

struct RawMessage : reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(RawMessage, "json")

}  // namespace peldor::base::json
