/*
 * Turns a value into JSON by walking its type descriptor and an untyped pointer to its data side
 * by side, appending to one string. AppendEncoded makes a fresh Encoder for each call, so nesting
 * is counted from zero. Encode keeps that count and hands over to Walk, which picks the form by
 * type and comes back to Encode for elements, fields and pointer targets. The first error ends the
 * walk and leaves partial text in the output; Marshal drops that text and returns an empty string
 * with the error.
 */
#include "base/json/encode.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/base64.h"
#include "base/json/escape.h"
#include "base/json/parse.h"
#include "base/json/raw_message.h"
#include "base/json/record_fields.h"
#include "base/json/time_text.h"

namespace peldor::base::json {
namespace {

using reflect::Kind;
using reflect::Type;

// Decides what "omitempty" leaves out. A struct never counts as empty, even with all its fields
// zero, and a pointer is judged by being nil and not by its target, so an optional holding 0 is
// still written. Lists and maps are asked for their length with no nil check first, so len has to
// answer for nil ones too.
bool IsEmpty(const Type* t, const void* p) {
  switch (t->kind) {
    case Kind::kBool:
      return !t->ops.get_bool(p);
    case Kind::kString:
      return t->ops.text(const_cast<void*>(p))->empty();
    case Kind::kFloat32:
    case Kind::kFloat64:
      return t->ops.get_float(p) == 0;
    case Kind::kArray:
    case Kind::kSlice:
    case Kind::kMap:
      return t->ops.len(p) == 0;
    case Kind::kPtr:
      return t->ops.is_nil(p);
    case Kind::kInterface:
      return t->ops.dyn_type(p) == nullptr;
    case Kind::kStruct:
      return false;
    default:
      if (reflect::IsSignedInt(t->kind)) return t->ops.get_int(p) == 0;
      return t->ops.get_uint(p) == 0;
  }
}

// Levels of arrays and objects written before giving up: see encode.h.
constexpr size_t kMaxEncodeNesting = 1000;

class Encoder {
 public:
  Encoder(std::string& out, const EncodeOptions& options) : out_(out), options_(options) {}

  Error Encode(const Type* t, void* p, bool quoted = false) {
    // Only containers count: a level of nesting in the text written.
    bool nests = t->kind == Kind::kSlice || t->kind == Kind::kArray || t->kind == Kind::kMap ||
                 t->kind == Kind::kStruct;
    if (!nests) return Walk(t, p, quoted);
    // Tested before the count goes up: depths 0 to 999 pass, so 1000 containers may be open at
    // once and the next one inside them fails.
    if (depth_ >= kMaxEncodeNesting) return Cycle(t);
    ++depth_;
    Error err = Walk(t, p, quoted);
    --depth_;
    return err;
  }

 private:
  Error Walk(const Type* t, void* p, bool quoted) {
    // Raw text and text forms come before the switch, because the kind of such a type would
    // otherwise decide how it is written and its special form would be lost.
    if (t == reflect::TypeOf<RawMessage>()) return Raw(*t->ops.text(p));
    if (t->ops.marshal_text != nullptr) return TextForm(t, p);
    switch (t->kind) {
      case Kind::kBool:
        return Scalar(t->ops.get_bool(p) ? "true" : "false", quoted);
      case Kind::kString:
        return Text(*t->ops.text(p), quoted);
      case Kind::kFloat32:
      case Kind::kFloat64:
        return Float(t, t->ops.get_float(p), quoted);
      case Kind::kSlice:
        // is_nil is unset for lists that have no nil state. The nil test must precede the bytes
        // test, so that nil bytes give null and empty ones give "".
        if (t->ops.is_nil != nullptr && t->ops.is_nil(p)) {
          out_.append("null");
          return {};
        }
        if (t->IsBytes()) return Bytes(t, p);
        return List(t, p);
      case Kind::kArray:
        return List(t, p);
      case Kind::kMap:
        if (t->ops.is_nil != nullptr && t->ops.is_nil(p)) {
          out_.append("null");
          return {};
        }
        return Map(t, p);
      case Kind::kPtr:
        if (t->ops.is_nil(p)) {
          out_.append("null");
          return {};
        }
        // The quoted flag passes through the pointer, so a "string" field holding a pointer to 5
        // is written "5", while a nil one is a bare null. Going through Encode lets a container
        // behind the pointer be counted.
        return Encode(t->elem, t->ops.deref(p), quoted);
      case Kind::kInterface: {
        const Type* held = t->ops.dyn_type(p);
        if (held == nullptr) {
          out_.append("null");
          return {};
        }
        // The quoted flag is not handed on here: a value held in an interface is written in its
        // plain form.
        return Encode(held, t->ops.dyn_value(p));
      }
      case Kind::kStruct:
        if (t->is_time) return TimeValue(*static_cast<const Time*>(p));
        return Record(t, p);
      default:
        return Integer(t, p, quoted);
    }
  }

  // Nesting this deep comes from pointers that lead back to where they started (Go checks for
  // cycles from the same depth on) or from generic values no reader would accept.
  [[gnu::noinline]] static Error Cycle(const Type* t) {
    return Error::New("json: unsupported value: encountered a cycle via " + t->String());
  }

  // The helpers off the recursive path are kept out of line, so the frame that recursion
  // repeats stays small: a value nested to the parser's limit of 10000 levels must fit the stack.
  [[gnu::noinline]] Error Integer(const Type* t, const void* p, bool quoted) {
    // The longest 64-bit values take 20 characters, sign included, so the conversion cannot run
    // out of room and its error code needs no check.
    char buf[24];
    std::to_chars_result r = reflect::IsSignedInt(t->kind)
                                 ? std::to_chars(buf, buf + sizeof buf, t->ops.get_int(p))
                                 : std::to_chars(buf, buf + sizeof buf, t->ops.get_uint(p));
    return Scalar(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), quoted);
  }

  [[gnu::noinline]] Error Text(const std::string& text, bool quoted) {
    if (quoted) {
      // A quoted string is encoded twice: x first becomes "x" with its quotes, and the second pass
      // escapes those, giving "\"x\"".
      std::string inner;
      AppendQuoted(inner, text, options_.escape_html);
      AppendQuoted(out_, inner, options_.escape_html);
    } else {
      AppendQuoted(out_, text, options_.escape_html);
    }
    return {};
  }

  Error Scalar(std::string_view text, bool quoted) {
    if (quoted) out_.push_back('"');
    out_.append(text);
    if (quoted) out_.push_back('"');
    return {};
  }

  [[gnu::noinline]] Error Float(const Type* t, double v, bool quoted) {
    if (std::isnan(v) || std::isinf(v)) {
      std::string_view text = std::isnan(v) ? "NaN" : (v > 0 ? "+Inf" : "-Inf");
      return Error::New(fmt::format("json: unsupported value: {}", text));
    }
    if (quoted) out_.push_back('"');
    // The width matters: a float32 0.1 held as a double must come out as 0.1 and not as
    // 0.10000000149011612.
    AppendFloat(out_, v, t->Bits());
    if (quoted) out_.push_back('"');
    return {};
  }

  [[gnu::noinline]] Error Bytes(const Type* t, void* p) {
    size_t n = t->ops.len(p);
    out_.push_back('"');
    // An empty list has no element 0 to point at. For the rest, one pointer serves all n bytes, so
    // they must lie next to each other in memory.
    if (n > 0) AppendBase64(out_, static_cast<const std::uint8_t*>(t->ops.index(p, 0)), n);
    out_.push_back('"');
    return {};
  }

  Error List(const Type* t, void* p) {
    out_.push_back('[');
    size_t n = t->ops.len(p);
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) out_.push_back(',');
      if (Error err = Encode(t->elem, t->ops.index(p, i))) return err;
    }
    out_.push_back(']');
    return {};
  }

  [[gnu::noinline]] Error Map(const Type* t, void* p) {
    const Type* key = t->key;
    // Checked before looking at any entry, so a map with another kind of key fails even when it is
    // empty.
    if (key->kind != Kind::kString && !reflect::IsSignedInt(key->kind) &&
        !reflect::IsUnsignedInt(key->kind)) {
      return Error::New(fmt::format("json: unsupported type: {}", t->String()));
    }
    // The values are kept as pointers into the map, not copied, so the map must stay unchanged
    // until the last entry is written.
    std::vector<std::pair<std::string, const void*>> entries;
    t->ops.for_each(p, [&](const void* k, const void* v) {
      std::string text;
      if (key->kind == Kind::kString) {
        text = *key->ops.text(const_cast<void*>(k));
      } else if (reflect::IsSignedInt(key->kind)) {
        text = fmt::format("{}", key->ops.get_int(k));
      } else {
        text = fmt::format("{}", key->ops.get_uint(k));
      }
      entries.emplace_back(std::move(text), v);
    });
    // Number keys are sorted as text too, so -1, 9 and 10 come out as "-1", "10", "9".
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    out_.push_back('{');
    bool first = true;
    for (const auto& [text, v] : entries) {
      if (!first) out_.push_back(',');
      first = false;
      AppendQuoted(out_, text, options_.escape_html);
      out_.push_back(':');
      if (Error err = Encode(t->elem, const_cast<void*>(v))) return err;
    }
    out_.push_back('}');
    return {};
  }

  Error Record(const Type* t, void* p) {
    out_.push_back('{');
    bool first = true;
    for (const RecordField& f : RecordFields(t)) {
      void* fp = Locate(t, p, f.index);
      if (fp == nullptr) continue;  // behind a nil embedded pointer
      if (f.omit_empty && IsEmpty(f.type, fp)) continue;
      if (!first) out_.push_back(',');
      first = false;
      AppendQuoted(out_, f.name, options_.escape_html);
      out_.push_back(':');
      if (Error err = Encode(f.type, fp, f.quoted)) return err;
    }
    out_.push_back('}');
    return {};
  }

  // The field at `index` inside the record at `p`, or nullptr when an embedded pointer on the
  // way is nil.
  static void* Locate(const Type* t, void* p, const std::vector<size_t>& index) {
    for (size_t step = 0; step < index.size(); ++step) {
      // A path {2, 0} takes field 2 and, if that is a pointer, follows it before taking field 0. A
      // pointer reached by the last step is not followed, so a plain nil pointer field is still
      // found and written as null.
      if (step > 0 && t->kind == Kind::kPtr) {
        if (t->ops.is_nil(p)) return nullptr;
        p = t->ops.deref(p);
        t = t->elem;
      }
      const reflect::Field& f = t->fields[index[step]];
      p = f.get(p);
      t = f.type;
    }
    return p;
  }

  [[gnu::noinline]] Error Raw(const std::string& text) {
    if (text.empty()) {
      out_.append("null");
      return {};
    }
    // The parsed value is dropped; only the verdict counts. AppendCompact copies the original
    // text, which keeps spellings such as 2.50, and it relies on the text being valid, so this
    // check has to come first.
    auto [v, err] = Parse(text);
    if (err) {
      return Error::Wrap(err,
                         "json: error calling MarshalJSON for type json.RawMessage: " + err.Text());
    }
    AppendCompact(text);
    return {};
  }

  // Go keeps valid raw text byte for byte except white space outside strings and, when
  // escaping HTML, < > & U+2028 U+2029 inside them.
  void AppendCompact(std::string_view text) {
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (!in_string) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '"') in_string = true;
        out_.push_back(c);
        continue;
      }
      // The backslash and the byte after it are copied as a pair, so that \" does not end the
      // string. Valid text cannot stop right after a backslash, which keeps the index in range.
      if (c == '\\') {
        out_.push_back(c);
        out_.push_back(text[++i]);
        continue;
      }
      if (c == '"') in_string = false;
      if (options_.escape_html && (c == '<' || c == '>' || c == '&')) {
        out_.append(c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : "\\u0026");
        continue;
      }
      // U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9. Other characters starting with E2
      // fall through and are copied byte by byte.
      if (options_.escape_html && c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
          (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
        out_.append(text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
        i += 2;
        continue;
      }
      out_.push_back(c);
    }
  }

  // Go's encoding.TextMarshaler: the text, as a JSON string.
  [[gnu::noinline]] Error TextForm(const Type* t, const void* p) {
    auto [text, err] = t->ops.marshal_text(p);
    if (err) {
      return Error::Wrap(err, fmt::format("json: error calling MarshalText for type {}: {}",
                                          t->String(), err.Text()));
    }
    AppendQuoted(out_, text, options_.escape_html);
    return {};
  }

  [[gnu::noinline]] Error TimeValue(Time t) {
    out_.push_back('"');
    if (Error err = AppendTimeText(out_, t)) {
      return Error::Wrap(err, "json: error calling MarshalJSON for type time.Time: " + err.Text());
    }
    out_.push_back('"');
    return {};
  }

  std::string& out_;
  const EncodeOptions& options_;
  size_t depth_ = 0;
};

}  // namespace

Error AppendEncoded(std::string& out, reflect::Value v, const EncodeOptions& options) {
  return Encoder(out, options).Encode(v.type(), v.ptr());
}

Result<std::string> Marshal(reflect::Value v, const EncodeOptions& options) {
  std::string out;
  // The partial text in out is not passed on, so a caller cannot mistake it for a result.
  if (Error err = AppendEncoded(out, v, options)) return {{}, err};
  return {std::move(out), {}};
}

}  // namespace peldor::base::json
