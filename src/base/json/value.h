// Value: a parsed JSON document. Numbers keep their decimal text until the reader picks a kind
// (so 1e400 survives until someone asks for it as a number, and 12345678901234567890 keeps every
// digit), and objects keep their members in document order. Setting a key that exists replaces
// its value in place (a duplicate key in a document: the last one wins).
//
// A parsed document lives in one arena of its own: its texts, keys and child lists are copied
// there once while parsing, and the arena is freed at once when the last value that refers to it
// goes, without visiting the nodes. The arena is never written after parsing, so a copy of a
// parsed array or object shares it (a copy costs a reference count, not the subtree; beware that
// a small part kept long keeps the whole document's arena alive). Changing a value (Set, Push,
// Remove, the non-const Find) first gives that array or object a list of its own on the heap;
// values built by code (Object, Array, String, ...) live on the heap, short texts inside the
// value itself.
//
// A plain value type; not safe to change from several threads at once. Copies that share an
// arena may be used from different threads.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"

namespace peldor::base::json {

namespace detail {
class Arena;
}  // namespace detail

// The text of a string or number, or a member's key: a view that also turns into a std::string
// where one is wanted, and concatenates like one.
class Text : public std::string_view {
 public:
  using std::string_view::basic_string_view;
  constexpr Text(std::string_view s) noexcept : std::string_view(s) {}  // NOLINT: a view
  operator std::string() const { return std::string(data(), size()); }  // NOLINT: as before

  friend std::string operator+(const Text& a, std::string_view b) { return Join(a, b); }
  friend std::string operator+(std::string_view a, const Text& b) { return Join(a, b); }
  friend std::string operator+(const Text& a, const Text& b) { return Join(a, b); }
  friend std::string operator+(const char* a, const Text& b) { return Join(a, b); }
  friend std::string operator+(const Text& a, const char* b) { return Join(a, b); }
  friend std::string operator+(const std::string& a, const Text& b) { return Join(a, b); }
  friend std::string operator+(const Text& a, const std::string& b) { return Join(a, b); }

 private:
  static std::string Join(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
  }
};

// The items of an array or the members of an object: a view that also checks an index with at(),
// as the lists it replaced did.
template <class T>
class Children : public std::span<const T> {
 public:
  using std::span<const T>::span;
  Children(std::span<const T> s) noexcept : std::span<const T>(s) {}  // NOLINT: a view
  const T& at(std::size_t i) const {
    if (i >= this->size()) throw std::out_of_range("json: index out of range");
    return (*this)[i];
  }
};

// A member's key. One made by code owns a copy of its text; the keys of a parsed document point
// into its arena. A copy always owns its text.
class Key : public Text {
 public:
  Key() = default;
  Key(std::string_view text) : Text(Own(text)), owned_(!text.empty()) {}  // NOLINT: as a string
  Key(const char* text) : Key(std::string_view(text)) {}                  // NOLINT: as a string
  Key(const std::string& text) : Key(std::string_view(text)) {}           // NOLINT: as a string
  Key(const Key& other) : Key(std::string_view(other)) {}
  Key(Key&& other) noexcept : Text(other), owned_(other.owned_) {
    static_cast<Text&>(other) = Text();
    other.owned_ = false;
  }
  Key& operator=(Key other) noexcept {
    std::swap(static_cast<Text&>(*this), static_cast<Text&>(other));
    std::swap(owned_, other.owned_);
    return *this;
  }
  ~Key() {
    if (owned_) delete[] data();
  }

 private:
  friend class Value;
  friend class DocumentBuilder;
  struct Borrowed {};
  // A view of text that lives as long as the key (a parsed document's arena).
  Key(Borrowed, std::string_view text) noexcept : Text(text) {}
  static std::string_view Own(std::string_view text);

  bool owned_ = false;
};

class Value {
 public:
  enum class Kind : std::uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };
  // A member of an object: `first` is its key, `second` its value.
  struct Member;

  Value() noexcept = default;  // null
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  static Value Bool(bool b);
  // `text` must be a JSON number ("-1.5e3"); the parser guarantees it for parsed values.
  static Value Number(std::string_view text);
  static Value String(std::string_view text);
  static Value Array(std::vector<Value> items = {});
  // An empty object; an overload rather than a default argument, which would need `Member`
  // complete here.
  static Value Object();
  static Value Object(std::vector<Member> members);

  Kind kind() const { return static_cast<Kind>(head_ & 0xff); }
  bool IsNull() const { return kind() == Kind::kNull; }
  bool IsBool() const { return kind() == Kind::kBool; }
  bool IsNumber() const { return kind() == Kind::kNumber; }
  bool IsString() const { return kind() == Kind::kString; }
  bool IsArray() const { return kind() == Kind::kArray; }
  bool IsObject() const { return kind() == Kind::kObject; }

  bool AsBool() const { return (flags() & kTrue) != 0; }
  // The text of a string, or the decimal text of a number; "" for other kinds. Valid while the
  // value (or a copy sharing its document) lives and is not changed.
  Text text() const;

  // A number read at a kind, with Go's strconv rules: integers must be written without fraction
  // or exponent and fit; a float too large for float64 is an error, one too small reads as 0.
  Result<int64_t> Int64() const;
  Result<uint64_t> Uint64() const;
  Result<double> Float64() const;

  // The items of an array and the members of an object (empty for other kinds).
  Children<Value> items() const;
  Children<Member> members() const;

  // The member under exactly `key`, or nullptr. The non-const form is for changing the member:
  // it gives the object a list of its own first.
  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  // Changing a value that is no object (or array) first makes it an empty one.
  // Replaces the member under `key`, or appends one.
  void Set(std::string_view key, Value v);
  void Push(Value v);
  // Removes every member under `key`; false when there was none.
  bool Remove(std::string_view key);

  friend bool operator==(const Value& a, const Value& b);

 private:
  friend class DocumentBuilder;

  // Bits of the head above the kind.
  enum Flag : std::uint8_t {
    kTrue = 1,     // a true bool
    kInline = 2,   // the text is in the value itself
    kHeap = 4,     // owns heap storage: a text (new[]) or a list
    kArena = 8,    // the storage is in a parsed document's arena
    kCounted = 16  // holds a reference to that arena
  };
  static constexpr std::size_t kInlineBytes = 16;

  std::uint8_t flags() const { return static_cast<std::uint8_t>((head_ >> 8) & 0xff); }
  std::size_t size() const { return static_cast<std::size_t>(head_ >> 16); }
  void SetHead(Kind kind, std::uint8_t flags, std::size_t size) { head_ = Head(kind, flags, size); }

  struct Raw {};
  struct Rep;
  // A parsed document's node as it stands; it owns nothing.
  Value(Raw, const Rep& rep) noexcept;
  static Value Scalar(Kind kind, std::string_view text);
  // A parsed document's node whose storage is in `arena`, which outlives it; and one that needs
  // no storage (null, a bool, an empty text or list).
  static Rep InArena(Kind kind, std::size_t size, const void* storage, detail::Arena* arena);
  static Rep Plain(Kind kind, std::uint8_t flags);
  static std::uint64_t Head(Kind kind, std::uint8_t flags, std::size_t size) {
    return static_cast<std::uint64_t>(kind) | (std::uint64_t{flags} << 8) |
           (static_cast<std::uint64_t>(size) << 16);
  }
  // Makes a value that only views its arena hold a reference of its own.
  void Count();
  void Release() noexcept;
  void Steal(Value& other) noexcept;
  // Gives an array or object (made one first when it is not) a heap list of its own.
  std::vector<Value>& OwnItems();
  std::vector<Member>& OwnMembers();

  // Where the storage is: `ptr` is the text (char), the arena items (Value) or members (Member),
  // or the heap list (std::vector<Value> or std::vector<Member>); `arena` is the document's
  // arena of a kArena value. Short texts are kept in `bytes` instead (kInline).
  struct Ref {
    const void* ptr;
    detail::Arena* arena;
  };
  union Storage {
    Ref ref;
    char bytes[kInlineBytes];
  };

  const char* chars() const { return static_cast<const char*>(s_.ref.ptr); }
  std::vector<Value>* item_list() const {
    return static_cast<std::vector<Value>*>(const_cast<void*>(s_.ref.ptr));
  }
  std::vector<Member>* member_list() const {
    return static_cast<std::vector<Member>*>(const_cast<void*>(s_.ref.ptr));
  }

  // Kind in bits 0-7, flags in 8-15, the size (text bytes or arena children) above.
  std::uint64_t head_ = 0;
  Storage s_{};
};

// What a value holds, trivially copyable, as the parser stacks a document's nodes before it
// lays them out in the arena.
struct Value::Rep {
  std::uint64_t head = 0;
  Storage s{};
};

inline Value::Value(Raw, const Rep& rep) noexcept : head_(rep.head), s_(rep.s) {}

// Defined here, where Value is complete.
struct Value::Member {
  Member(Key key, Value value) : first(std::move(key)), second(std::move(value)) {}
  Key first;
  Value second;
  friend bool operator==(const Member& a, const Member& b) {
    return a.first == b.first && a.second == b.second;
  }

 private:
  friend class Value;
  friend class DocumentBuilder;
  // A parsed document's member, its key viewing the arena and its value copied as it stands.
  Member(Key key, Raw, const Rep& value) noexcept : first(std::move(key)), second(Raw{}, value) {}
};

// Go's name of a JSON value kind in decoding errors: "null", "bool", "number", "string",
// "array", "object".
std::string_view KindWord(Value::Kind kind);

// A number's text read as float64 with Go's rules (see Value::Float64).
Result<double> ParseFloatText(std::string_view text);

}  // namespace peldor::base::json
