/*
 * Holds the storage rules behind Value and the operations built on them. The flags in the head say
 * who owns the storage: the value itself for short texts, the heap, or a parsed document's arena,
 * which is shared by reference count. Copying, moving and releasing all branch on those flags, so
 * the head and the storage must change together. Reads go through text(), items() and members(),
 * which hide the difference, and changes go through OwnItems and OwnMembers, which first move a
 * list to the heap.
 */
#include "base/json/value.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "base/json/arena.h"

namespace peldor::base::json {
namespace {

Error RangeError(std::string_view fn, std::string_view text) {
  return Error::New(fmt::format("strconv.{}: parsing \"{}\": value out of range", fn, text));
}

Error SyntaxError(std::string_view fn, std::string_view text) {
  return Error::New(fmt::format("strconv.{}: parsing \"{}\": invalid syntax", fn, text));
}

// The whole text must be consumed: for "1.5" from_chars reads 1 and stops at the dot, which is a
// syntax error. Empty text, as text() gives for a bool or null, is a syntax error too.
template <class T>
Result<T> ParseInteger(std::string_view fn, std::string_view text) {
  T v{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) return {{}, RangeError(fn, text)};
  if (ec != std::errc() || ptr != text.data() + text.size()) return {{}, SyntaxError(fn, text)};
  return {v, {}};
}

}  // namespace

// Empty text allocates nothing, which matches Key marking itself as owner only for text that is
// not empty.
std::string_view Key::Own(std::string_view text) {
  if (text.empty()) return {};
  char* copy = new char[text.size()];
  std::memcpy(copy, text.data(), text.size());
  return {copy, text.size()};
}

// Acts only when kArena is set and kCounted is not, so calling it twice takes one reference.
void Value::Count() {
  if ((flags() & (kArena | kCounted)) != kArena) return;
  s_.ref.arena->AddRef();
  head_ |= std::uint64_t{kCounted} << 8;
}

// An arena value without kCounted owns nothing, so neither branch runs for it. The value ends as
// null, which makes a second call harmless.
void Value::Release() noexcept {
  const std::uint8_t f = flags();
  if ((f & kCounted) != 0) {
    s_.ref.arena->Release();
  } else if ((f & kHeap) != 0) {
    switch (kind()) {
      case Kind::kArray:
        delete item_list();
        break;
      case Kind::kObject:
        delete member_list();
        break;
      default:
        delete[] chars();
        break;
    }
  }
  head_ = 0;
  s_ = Storage{};
}

// Overwrites this value without freeing what it held, so it must be new or just released. Heap
// storage or a counted reference passes over and leaves `other` null.
void Value::Steal(Value& other) noexcept {
  head_ = other.head_;
  s_ = other.s_;
  if ((flags() & (kArena | kCounted)) == kArena) {
    // A parsed document's own node stays where it is; this one needs its own reference.
    Count();
    return;
  }
  other.head_ = 0;
  other.s_ = Storage{};
}

// The head and storage are first copied bit for bit, which is already a full copy for null, bools,
// inline texts and empty lists. The branches below repair the cases where storage is owned or
// shared.
Value::Value(const Value& other) : head_(other.head_), s_(other.s_) {
  const std::uint8_t f = flags();
  if ((f & kArena) != 0) {
    const bool scalar = kind() == Kind::kNumber || kind() == Kind::kString;
    if (scalar && size() <= kInlineBytes) {
      // A short text is copied rather than keeping its whole document alive.
      const char* text = chars();
      SetHead(kind(), kInline, size());
      std::memcpy(s_.bytes, text, size());
      return;
    }
    // The flag copied from `other` stands for the other value's reference. Left set, Count would
    // do nothing and this value would later release a reference it never took.
    head_ &= ~(std::uint64_t{kCounted} << 8);
    Count();
  } else if ((f & kHeap) != 0) {
    switch (kind()) {
      case Kind::kArray:
        // Copies each item through this same constructor, so nested heap lists are duplicated
        // while parsed parts go on sharing their arena.
        s_.ref.ptr = new std::vector<Value>(*other.item_list());
        break;
      case Kind::kObject:
        s_.ref.ptr = new std::vector<Member>(*other.member_list());
        break;
      default: {
        char* copy = new char[size()];
        std::memcpy(copy, other.chars(), size());
        s_.ref.ptr = copy;
        break;
      }
    }
  }
}

Value::Value(Value&& other) noexcept { Steal(other); }

Value& Value::operator=(const Value& other) {
  // The copy is complete before the old content is released, so a failed allocation leaves this
  // value unchanged.
  if (this != &other) *this = Value(other);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this value's lists, which Release frees.
    Value taken(std::move(other));
    Release();
    Steal(taken);
  }
  return *this;
}

Value::~Value() { Release(); }

Value Value::Bool(bool b) {
  Value v;
  v.SetHead(Kind::kBool, b ? kTrue : 0, 0);
  return v;
}

Value Value::Number(std::string_view text) { return Scalar(Kind::kNumber, text); }

Value Value::String(std::string_view text) { return Scalar(Kind::kString, text); }

Value Value::Scalar(Kind kind, std::string_view text) {
  Value v;
  // Up to 16 bytes fit in the value itself; a text of 17 goes to the heap.
  if (text.size() <= kInlineBytes) {
    v.SetHead(kind, kInline, text.size());
    if (!text.empty()) std::memcpy(v.s_.bytes, text.data(), text.size());
    return v;
  }
  char* copy = new char[text.size()];
  std::memcpy(copy, text.data(), text.size());
  v.SetHead(kind, kHeap, text.size());
  v.s_.ref.ptr = copy;
  return v;
}

Value Value::Array(std::vector<Value> items) {
  Value v;
  // An empty array has no storage flag, and items() answers it with an empty view. For a heap list
  // the size in the head stays 0, since the vector knows its own length.
  v.SetHead(Kind::kArray, 0, 0);
  if (!items.empty()) {
    v.SetHead(Kind::kArray, kHeap, 0);
    v.s_.ref.ptr = new std::vector<Value>(std::move(items));
  }
  return v;
}

Value Value::Object() {
  Value v;
  v.SetHead(Kind::kObject, 0, 0);
  return v;
}

Value Value::Object(std::vector<Member> members) {
  Value v = Object();
  if (!members.empty()) {
    v.SetHead(Kind::kObject, kHeap, 0);
    v.s_.ref.ptr = new std::vector<Member>(std::move(members));
  }
  return v;
}

// For a short text the view points into this very value, so it ends when the value is moved or
// destroyed, even if a copy lives on.
Text Value::text() const {
  const Kind k = kind();
  if (k != Kind::kString && k != Kind::kNumber) return {};
  if ((flags() & kInline) != 0) return {s_.bytes, size()};
  return {chars(), size()};
}

Children<Value> Value::items() const {
  if (kind() != Kind::kArray) return {};
  const std::uint8_t f = flags();
  if ((f & kHeap) != 0) return *item_list();
  if ((f & kArena) != 0) return {static_cast<const Value*>(s_.ref.ptr), size()};
  return {};
}

Children<Value::Member> Value::members() const {
  if (kind() != Kind::kObject) return {};
  const std::uint8_t f = flags();
  if ((f & kHeap) != 0) return *member_list();
  if ((f & kArena) != 0) return {static_cast<const Member*>(s_.ref.ptr), size()};
  return {};
}

std::vector<Value>& Value::OwnItems() {
  if (kind() == Kind::kArray && (flags() & kHeap) != 0) return *item_list();
  auto* list = new std::vector<Value>();
  // The items must be copied before Release, which may drop the last reference to the arena they
  // are read from.
  if (kind() == Kind::kArray) list->assign(items().begin(), items().end());
  Release();
  SetHead(Kind::kArray, kHeap, 0);
  s_.ref.ptr = list;
  return *list;
}

// Works as OwnItems does: an existing heap list is returned as it is, and a value that is no
// object becomes an empty one.
std::vector<Value::Member>& Value::OwnMembers() {
  if (kind() == Kind::kObject && (flags() & kHeap) != 0) return *member_list();
  auto* list = new std::vector<Member>();
  if (kind() == Kind::kObject) {
    // Copies of the members own their keys and share what they hold.
    list->reserve(members().size() + 1);
    for (const Member& m : members()) list->push_back(m);
  }
  Release();
  SetHead(Kind::kObject, kHeap, 0);
  s_.ref.ptr = list;
  return *list;
}

// text() serves strings as well as numbers, so the string "5" also reads as 5.
Result<int64_t> Value::Int64() const { return ParseInteger<int64_t>("ParseInt", text()); }

Result<uint64_t> Value::Uint64() const { return ParseInteger<uint64_t>("ParseUint", text()); }

Result<double> Value::Float64() const { return ParseFloatText(text()); }

Result<double> ParseFloatText(std::string_view text) {
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Tested before the range, so text with something left over is a syntax error even when its
  // number is too large.
  if (ptr != text.data() + text.size() ||
      (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return {{}, SyntaxError("ParseFloat", text)};
  }
  if (ec == std::errc::result_out_of_range) {
    // from_chars does not say which way it fell out of range: a negative exponent means the
    // value is too small, which Go rounds to zero without complaint.
    size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-') {
      // The sign is kept: "-1e-400" reads as -0.0.
      return {text.front() == '-' ? -0.0 : 0.0, {}};
    }
    return {{}, RangeError("ParseFloat", text)};
  }
  return {v, {}};
}

const Value* Value::Find(std::string_view key) const {
  for (const Member& m : members()) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

// The list is moved to the heap before the search, so this happens even when the key is not found.
// The pointer returned is good until the list changes.
Value* Value::Find(std::string_view key) {
  if (kind() != Kind::kObject) return nullptr;
  for (Member& m : OwnMembers()) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

void Value::Set(std::string_view key, Value v) {
  std::vector<Member>& list = OwnMembers();
  for (Member& m : list) {
    if (m.first == key) {
      m.second = std::move(v);
      return;
    }
  }
  list.emplace_back(key, std::move(v));
}

void Value::Push(Value v) { OwnItems().push_back(std::move(v)); }

bool Value::Remove(std::string_view key) {
  if (kind() != Kind::kObject || Find(key) == nullptr) return false;
  // Removes all matches, since Object(members) takes its list as given and may hold a key twice.
  std::erase_if(OwnMembers(), [&](const Member& m) { return m.first == key; });
  return true;
}

// Each accessor gives an empty or false answer for other kinds, so one expression covers them all,
// whatever the storage. Numbers compare by text, so 1 and 1.0 differ, and members compare in
// order, so the same members in another order are not equal.
bool operator==(const Value& a, const Value& b) {
  return a.kind() == b.kind() && a.AsBool() == b.AsBool() && a.text() == b.text() &&
         std::ranges::equal(a.items(), b.items()) && std::ranges::equal(a.members(), b.members());
}

std::string_view KindWord(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::kNull:
      return "null";
    case Value::Kind::kBool:
      return "bool";
    case Value::Kind::kNumber:
      return "number";
    case Value::Kind::kString:
      return "string";
    case Value::Kind::kArray:
      return "array";
    case Value::Kind::kObject:
      return "object";
  }
  return "value";
}

}  // namespace peldor::base::json
