/*
 * Fills a typed target from JSON, steered by the target's reflected type. Unmarshal parses the
 * text and passes the value to DecodeValue, which runs a fresh Decoder: Decode counts nesting,
 * Walk picks a handler by target and JSON kind, and the handlers for arrays, objects and maps call
 * Decode again for each child. Mismatches do not stop the walk; they are recorded through Fail,
 * and Finish returns the first. After such an error the target may therefore be partly filled.
 */
#include "base/json/decode.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/json/base64.h"
#include "base/json/escape.h"
#include "base/json/raw_message.h"
#include "base/json/record_fields.h"
#include "base/json/time_text.h"
#include "base/json/write.h"

namespace peldor::base::json {
namespace {

using reflect::Kind;
using reflect::Type;

// Folds only the letters A to Z; any other byte has to match exactly.
bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Levels of arrays and objects the walk follows before it gives up: see decode.h.
constexpr size_t kMaxDecodeNesting = 1000;

// Serves one decode: the path, the nesting depth and the first error are its state, and nothing
// resets the error.
class Decoder {
 public:
  Error Finish() { return first_error_; }

  void Decode(const Value& j, const Type* t, void* p) {
    // Only arrays and objects count: a level of nesting in the text read.
    if (!j.IsArray() && !j.IsObject()) return Walk(j, t, p);
    // With 1000 levels already open, the next array or object is skipped and its target left as it
    // is. The flag keeps a wide document from building the same error again for each value at that
    // depth.
    if (depth_ >= kMaxDecodeNesting) {
      if (!too_deep_) Fail(Error::New("json: exceeded max depth"));
      too_deep_ = true;
      return;
    }
    ++depth_;
    Walk(j, t, p);
    --depth_;
  }

 private:
  void Walk(const Value& j, const Type* t, void* p) {
    // Must come before the null check, so that a raw message receives the text of null instead of
    // being cleared.
    if (t == reflect::TypeOf<RawMessage>()) {
      *t->ops.text(p) = Write(j);
      return;
    }
    // Null is settled before pointers are followed; otherwise the pointer would be dereferenced
    // instead of set to nil.
    if (j.IsNull()) {
      Null(t, p);
      return;
    }
    switch (t->kind) {
      case Kind::kPtr:
        // Walk rather than Decode: a pointer adds no level to the text, so the same array or
        // object must not be counted twice.
        Walk(j, t->elem, t->ops.deref(p));
        return;
      case Kind::kInterface:
        Interface(j, t, p);
        return;
      default:
        break;
    }
    switch (j.kind()) {
      case Value::Kind::kBool:
        if (t->kind == Kind::kBool) {
          t->ops.set_bool(p, j.AsBool());
        } else {
          Mismatch("bool", t);
        }
        return;
      case Value::Kind::kNumber:
        Number(j.text(), t, p);
        return;
      case Value::Kind::kString:
        String(j.text(), t, p);
        return;
      case Value::Kind::kArray:
        Array(j, t, p);
        return;
      case Value::Kind::kObject:
        Object(j, t, p);
        return;
      case Value::Kind::kNull:
        return;
    }
  }

  // A target that fits none of these branches keeps the value it had.
  [[gnu::noinline]] void Null(const Type* t, void* p) {
    if (t->ops.set_nil != nullptr) {
      t->ops.set_nil(p);
    } else if (t->kind == Kind::kInterface) {
      t->ops.set_zero(p);
    } else if (t->kind == Kind::kSlice) {
      t->ops.resize(p, 0);
    } else if (t->kind == Kind::kMap) {
      t->ops.clear(p);
    }
  }

  // Also parses integer map keys, which are free text. Requiring the whole text to be consumed
  // refuses a key like "12ab", and equally a JSON number such as 1.5 or 1e3 for an integer target.
  [[gnu::noinline]] void Number(const std::string& text, const Type* t, void* p) {
    if (reflect::IsSignedInt(t->kind)) {
      int64_t v = 0;
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      int bits = t->Bits();
      // For 8 bits the range is -128 to 127. The test for 64 comes first because shifting by the
      // full width is undefined; the unsigned branch does the same.
      bool fits =
          bits == 64 || (v >= -(int64_t{1} << (bits - 1)) && v < (int64_t{1} << (bits - 1)));
      if (ec != std::errc() || ptr != text.data() + text.size() || !fits) {
        return Mismatch("number " + text, t);
      }
      t->ops.set_int(p, v);
    } else if (reflect::IsUnsignedInt(t->kind)) {
      uint64_t v = 0;
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      int bits = t->Bits();
      bool fits = bits == 64 || v < (uint64_t{1} << bits);
      if (ec != std::errc() || ptr != text.data() + text.size() || !fits) {
        return Mismatch("number " + text, t);
      }
      t->ops.set_uint(p, v);
    } else if (reflect::IsFloat(t->kind)) {
      auto [v, err] = ParseFloatText(text);
      // A number like 1e39 fits a double but not a float, so it is refused instead of stored as
      // infinity.
      bool overflows32 = t->kind == Kind::kFloat32 && std::isinf(static_cast<float>(v));
      if (err || overflows32) return Mismatch("number " + text, t);
      t->ops.set_float(p, v);
    } else {
      Mismatch("number", t);
    }
  }

  [[gnu::noinline]] void String(const std::string& text, const Type* t, void* p) {
    // The flag is meant for one string only, so it is cleared before the text inside is decoded.
    if (quoted_) {
      quoted_ = false;
      return QuotedField(text, t, p);
    }
    // A type's own text parser wins over its kind, so it is asked even when the type is a string
    // underneath.
    if (t->ops.unmarshal_text != nullptr) {
      if (Error err = t->ops.unmarshal_text(p, text)) Fail(err);
    } else if (t->kind == Kind::kString) {
      *t->ops.text(p) = text;
    } else if (t->kind == Kind::kSlice && t->IsBytes()) {
      auto [bytes, err] = DecodeBase64(text);
      if (err) return Fail(err);
      t->ops.resize(p, bytes.size());
      // An empty slice has no element 0 to ask for.
      if (!bytes.empty())
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(t->ops.index(p, 0)));
    } else if (t->is_time) {
      auto [time, err] = ParseTimeText(text);
      if (err) return Fail(err);
      *static_cast<Time*>(p) = time;
    } else {
      Mismatch("string", t);
    }
  }

  // A field tagged ",string": the JSON string holds the value's own JSON text.
  [[gnu::noinline]] void QuotedField(const std::string& text, const Type* t, void* p) {
    // Puts the quotes back around the text and then quotes the whole, so the message shows the
    // JSON string as a literal.
    auto invalid = [&] {
      std::string literal = "\"" + text + "\"";
      std::string quoted;
      AppendQuoted(quoted, literal, false);
      Fail(Error::New(
          fmt::format("json: invalid use of ,string struct tag, trying to unmarshal {} into {}",
                      quoted, t->String())));
    };
    // A string field is wrapped twice: the member "\"ab\"" holds the text "ab" with its quotes,
    // which parses to ab. The bare member "ab" is invalid.
    if (t->kind == Kind::kString) {
      auto [inner, err] = Parse(text);
      if (err || !inner.IsString()) return invalid();
      *t->ops.text(p) = inner.text();
      return;
    }
    auto [inner, err] = Parse(text);
    if (err || !(inner.IsNumber() || inner.IsBool() || inner.IsNull())) return invalid();
    // A null inside the quotes leaves the field alone, whereas a bare null goes through Null.
    if (inner.IsNull()) return;
    Decode(inner, t, p);
  }

  void Array(const Value& j, const Type* t, void* p) {
    const std::vector<Value>& items = j.items();
    if (t->kind == Kind::kSlice) {
      // The slice gets its full length first, so there is a slot for each index below.
      t->ops.resize(p, items.size());
      for (size_t i = 0; i < items.size(); ++i) Decode(items[i], t->elem, t->ops.index(p, i));
    } else if (t->kind == Kind::kArray) {
      // Runs over the target's length: into two slots, [1,2,3] keeps 1 and 2, and [1] gives 1 and
      // a zero.
      for (size_t i = 0; i < t->len; ++i) {
        void* slot = t->ops.index(p, i);
        if (i < items.size()) {
          Decode(items[i], t->elem, slot);
        } else {
          t->elem->ops.set_zero(slot);
        }
      }
    } else {
      Mismatch("array", t);
    }
  }

  void Object(const Value& j, const Type* t, void* p) {
    if (t->kind == Kind::kMap) return Map(j, t, p);
    // Times and types with their own text parser are read from strings, so an object is refused
    // even if they are records.
    if (t->kind != Kind::kStruct || t->is_time || t->ops.unmarshal_text != nullptr) {
      return Mismatch("object", t);
    }
    const std::vector<RecordField>& fields = RecordFields(t);
    for (const auto& [key, member] : j.members()) {
      // An exact name wins over any case-folded one. With fields "id" and "ID", the key "ID" takes
      // the second, while "Id" takes whichever comes first in the list.
      const RecordField* match = nullptr;
      for (const RecordField& f : fields) {
        if (f.name == key) {
          match = &f;
          break;
        }
      }
      if (match == nullptr) {
        for (const RecordField& f : fields) {
          if (EqualFoldAscii(f.name, key)) {
            match = &f;
            break;
          }
        }
      }
      if (match == nullptr) continue;  // unknown keys are ignored
      void* fp = Locate(t, p, match->index);
      // Both stacks feed Mismatch and must be popped together, so nothing between here and the
      // pops may return early.
      path_.push_back(&match->name);
      structs_.push_back(&t->name);
      quoted_ = match->quoted && !member.IsNull();
      if (match->quoted && member.kind() != Value::Kind::kString && !member.IsNull()) {
        quoted_ = false;
        Fail(Error::New(fmt::format(
            "json: invalid use of ,string struct tag, trying to unmarshal unquoted value into {}",
            match->type->String())));
      } else {
        Decode(member, match->type, fp);
      }
      // Some targets never reach String, a raw message for one, and would leave the flag set for
      // the next field.
      quoted_ = false;
      path_.pop_back();
      structs_.pop_back();
    }
  }

  [[gnu::noinline]] void Map(const Value& j, const Type* t, void* p) {
    const Type* key = t->key;
    // As in Go, entries already in the map stay; a nil map becomes present.
    if (t->ops.is_nil != nullptr && t->ops.is_nil(p)) t->ops.clear(p);
    for (const auto& [text, member] : j.members()) {
      std::shared_ptr<void> k = key->New();
      if (key->kind == Kind::kString) {
        *key->ops.text(k.get()) = text;
      } else if (reflect::IsSignedInt(key->kind) || reflect::IsUnsignedInt(key->kind)) {
        // Number reports through Fail and returns nothing, so a changed count is the sign that
        // this key was bad. Looking at first_error_ would not do, since an earlier error may
        // already be there. The entry is skipped and the rest still decoded.
        size_t errors_before = errors_;
        Number(text, key, k.get());
        if (errors_ != errors_before) continue;
      } else {
        // The key type is looked at per member, so an empty object passes for any key type.
        return Mismatch("object", t);
      }
      Decode(member, t->elem, t->ops.insert(p, k.get()));
    }
  }

  void Interface(const Value& j, const Type* t, void* p) {
    // A pointer already held in the interface says what type is wanted, so the value is decoded
    // into what it points at.
    const Type* held = t->ops.dyn_type(p);
    if (held != nullptr && held->kind == Kind::kPtr) {
      return Walk(j, held->elem, held->ops.deref(t->ops.dyn_value(p)));
    }
    // For an interface type that has a name, no concrete type can be chosen from the JSON alone.
    if (!t->name.empty()) return Mismatch(std::string(KindWord(j.kind())), t);
    const Type* generic = nullptr;
    switch (j.kind()) {
      case Value::Kind::kBool:
        generic = reflect::TypeOf<bool>();
        break;
      case Value::Kind::kNumber:
        // Each number becomes a double here, so integers beyond 2^53 may be rounded:
        // 9007199254740993 arrives as 9007199254740992.
        generic = reflect::TypeOf<double>();
        break;
      case Value::Kind::kString:
        generic = reflect::TypeOf<std::string>();
        break;
      case Value::Kind::kArray:
        generic = reflect::TypeOf<std::vector<reflect::Any>>();
        break;
      case Value::Kind::kObject:
        generic = reflect::TypeOf<std::map<std::string, reflect::Any>>();
        break;
      case Value::Kind::kNull:
        return;
    }
    // Lists and maps hold Any again, so their children come back through Interface one by one.
    Walk(j, generic, t->ops.emplace(p, generic));
  }

  // Follows a path of field positions through embedded records: {2, 0} means field 2 of the outer
  // record, then field 0 of that one.
  static void* Locate(const Type* t, void* p, const std::vector<size_t>& index) {
    for (size_t step = 0; step < index.size(); ++step) {
      if (step > 0 && t->kind == Kind::kPtr) {
        p = t->ops.deref(p);  // a nil embedded pointer gets a new record
        t = t->elem;
      }
      const reflect::Field& f = t->fields[index[step]];
      p = f.get(p);
      t = f.type;
    }
    return p;
  }

  [[gnu::noinline]] void Mismatch(const std::string& what, const Type* t) {
    // No field has been entered, so the message names just the target type.
    if (path_.empty()) {
      return Fail(Error::New(
          fmt::format("json: cannot unmarshal {} into Go value of type {}", what, t->String())));
    }
    std::string field;
    for (const std::string* name : path_) {
      if (!field.empty()) field.push_back('.');
      field.append(*name);
    }
    // The record named is the innermost one, the path runs from the outermost field: field b of
    // record Inner, reached through a, reads "Inner.a.b". Positions in arrays and map keys do not
    // appear.
    Fail(Error::New(fmt::format("json: cannot unmarshal {} into Go struct field {}.{} of type {}",
                                what, *structs_.back(), field, t->String())));
  }

  [[gnu::noinline]] void Fail(Error err) {
    // Counts each error, though only the first is kept: Map compares the count before and after a
    // key.
    ++errors_;
    if (!first_error_) first_error_ = std::move(err);
  }

  std::vector<const std::string*> path_;     // JSON names of the fields being filled
  std::vector<const std::string*> structs_;  // their records' names
  bool quoted_ = false;
  size_t errors_ = 0;
  size_t depth_ = 0;
  bool too_deep_ = false;
  Error first_error_;
};

}  // namespace

Error DecodeValue(const Value& json, reflect::Value target) {
  Decoder d;
  d.Decode(json, target.type(), target.ptr());
  return d.Finish();
}

Error Unmarshal(std::string_view text, reflect::Value target, const ParseOptions& options) {
  auto [v, err] = Parse(text, options);
  // Text that does not parse leaves the target untouched.
  if (err) return err;
  return DecodeValue(v, target);
}

}  // namespace peldor::base::json
