// Values of fields as the decoder stores them: character data and attribute values converted
// into scalar, text and byte fields, and entries added to sequences.
#include <cstring>

#include "base/gofmt/strconv.h"
#include "base/strings/strings.h"
#include "torvane/dal25/xml/decoder.h"

namespace peldor::torvane::dal25::xml {

namespace reflect = base::reflect;
using base::Error;
using reflect::Kind;
using reflect::Value;

// Lengthens the sequence by one and returns a Value for the new last element, whose index is the
// old length. The address is asked for after the resize, since a resize may move the elements.
Value growSlice(Value seq) {
  std::size_t n = seq.type()->ops.len(seq.ptr());
  seq.type()->ops.resize(seq.ptr(), n + 1);
  return Value(seq.type()->elem, seq.type()->ops.index(seq.ptr(), n));
}

// Drops the last element, the reverse of growSlice. The sequence must not be empty: with n at 0, n
// - 1 would wrap to the largest size_t.
void shrinkSlice(Value seq) {
  std::size_t n = seq.type()->ops.len(seq.ptr());
  seq.type()->ops.resize(seq.ptr(), n - 1);
}

void setBytes(Value dst, std::string_view bytes) {
  dst.type()->ops.resize(dst.ptr(), bytes.size());
  // An empty sequence has no element 0 whose address could be taken, so the copy is skipped and
  // the resize alone clears the field.
  if (!bytes.empty()) std::memcpy(dst.type()->ops.index(dst.ptr(), 0), bytes.data(), bytes.size());
}

// Picks the conversion by the kind of the destination. Empty text sets numbers to zero and bools
// to false instead of reaching a parser. When a parser fails, its error is returned before the
// setter runs, so the field keeps its earlier value.
Error copyValue(Value dst, std::string_view text) {
  if (!dst) return {};
  // Kept from before the reference is followed, so that the error at the end names the type as the
  // field declares it.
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
      // The cast cuts v to the field's width: "-1" is stored as 255 in an 8-bit field and as 65535
      // in a 16-bit one.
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
    // Strings take the text exactly as given; only numbers and bools are trimmed of surrounding
    // space.
    t->ops.text(dst.ptr())->assign(text);
    return {};
  }
  if (t->IsBytes()) {
    // The bytes are the text itself, with no base64 or hex decoding.
    setBytes(dst, text);
    return {};
  }
  return Error::New("cannot unmarshal into " + declared->String());
}

}  // namespace peldor::torvane::dal25::xml
