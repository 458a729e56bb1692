// The tokens an XML document is read as and written from.
//
// The bytes of CharData, Comment, ProcInst and Directive tokens that a Decoder returns point into
// the decoder's token buffer and stay valid only until its next call; Copy makes a token that
// owns its bytes. Names and attribute values are strings of their own and stay valid.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "torvane/dal25/xml/name.h"

namespace peldor::torvane::dal25::xml {

// The bytes of a byte token: borrowed from a buffer that outlives the token, or owned.
class Bytes {
 public:
  Bytes() = default;
  // Borrows `data`; the caller keeps it alive and unchanged while the token is used.
  explicit Bytes(std::string_view data) : view_(data) {}
  // Owns a copy of `data`.
  static Bytes Own(std::string data);

  std::string_view view() const { return view_; }
  Bytes Copy() const { return Own(std::string(view_)); }

  friend bool operator==(const Bytes& a, const Bytes& b) { return a.view_ == b.view_; }

 private:
  std::string_view view_;
  // Shared so that copies of an owning token stay cheap and the view stays where it points.
  std::shared_ptr<const std::string> owned_;
};

struct EndElement {
  xml::Name Name;

  friend bool operator==(const EndElement&, const EndElement&) = default;
};

struct StartElement {
  xml::Name Name;
  std::vector<xml::Attr> Attr;

  // A copy with its own attribute list.
  StartElement Copy() const { return *this; }
  EndElement End() const { return EndElement{Name}; }

  friend bool operator==(const StartElement&, const StartElement&) = default;
};

// Text, with entities and character references already replaced.
struct CharData {
  Bytes Data;
  CharData Copy() const { return CharData{Data.Copy()}; }
  friend bool operator==(const CharData&, const CharData&) = default;
};

// The bytes between "<!--" and "-->".
struct Comment {
  Bytes Data;
  Comment Copy() const { return Comment{Data.Copy()}; }
  friend bool operator==(const Comment&, const Comment&) = default;
};

// <?Target Inst?>
struct ProcInst {
  std::string Target;
  Bytes Inst;
  ProcInst Copy() const { return ProcInst{Target, Inst.Copy()}; }
  friend bool operator==(const ProcInst&, const ProcInst&) = default;
};

// The bytes between "<!" and the matching ">".
struct Directive {
  Bytes Data;
  Directive Copy() const { return Directive{Data.Copy()}; }
  friend bool operator==(const Directive&, const Directive&) = default;
};

// One token; std::monostate is no token.
using Token =
    std::variant<std::monostate, StartElement, EndElement, CharData, Comment, ProcInst, Directive>;

// A token that owns all its bytes.
Token CopyToken(const Token& token);

}  // namespace peldor::torvane::dal25::xml
