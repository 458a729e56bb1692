// Value: a parsed JSON document. Numbers keep their decimal text until the reader picks a kind
// (so 1e400 survives until someone asks for it as a number, and 12345678901234567890 keeps every
// digit), and objects keep their members in document order. Setting a key that exists replaces
// its value in place (a duplicate key in a document: the last one wins).
// A plain value type; not safe to change from several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/errors/error.h"

namespace peldor::base::json {

class Value {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  using Member = std::pair<std::string, Value>;

  Value() = default;  // null
  Value(const Value& other);
  Value(Value&&) noexcept = default;
  Value& operator=(const Value& other);
  Value& operator=(Value&&) noexcept = default;
  // Iterative, so a document nested to the parser's depth limit is freed without deep recursion.
  ~Value();

  static Value Bool(bool b);
  // `text` must be a JSON number ("-1.5e3"); the parser guarantees it for parsed values.
  static Value Number(std::string text);
  static Value String(std::string text);
  static Value Array(std::vector<Value> items = {});
  static Value Object(std::vector<Member> members = {});

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }
  bool IsBool() const { return kind_ == Kind::kBool; }
  bool IsNumber() const { return kind_ == Kind::kNumber; }
  bool IsString() const { return kind_ == Kind::kString; }
  bool IsArray() const { return kind_ == Kind::kArray; }
  bool IsObject() const { return kind_ == Kind::kObject; }

  bool AsBool() const { return bool_; }
  // The text of a string, or the decimal text of a number.
  const std::string& text() const {
    const std::string* s = std::get_if<std::string>(&data_);
    return s ? *s : kNoText;
  }

  // A number read at a kind, with Go's strconv rules: integers must be written without fraction
  // or exponent and fit; a float too large for float64 is an error, one too small reads as 0.
  Result<int64_t> Int64() const;
  Result<uint64_t> Uint64() const;
  Result<double> Float64() const;

  // The items of an array and the members of an object (empty for other kinds). The mutable
  // forms give a value that is no array (or object) an empty list of its own, dropping its text.
  std::vector<Value>& items() { return Mutable<std::vector<Value>>(); }
  const std::vector<Value>& items() const {
    const auto* v = std::get_if<std::vector<Value>>(&data_);
    return v ? *v : kNoItems;
  }
  std::vector<Member>& members() { return Mutable<std::vector<Member>>(); }
  const std::vector<Member>& members() const {
    const auto* v = std::get_if<std::vector<Member>>(&data_);
    return v ? *v : kNoMembers;
  }

  // The member under exactly `key`, or nullptr.
  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  // Replaces the member under `key`, or appends one.
  void Set(std::string key, Value v);
  void Push(Value v) { items().push_back(std::move(v)); }

  friend bool operator==(const Value& a, const Value& b);

 private:
  static const std::string kNoText;
  static const std::vector<Value> kNoItems;
  static const std::vector<Member> kNoMembers;

  template <class T>
  T& Mutable() {
    if (T* v = std::get_if<T>(&data_)) return *v;
    return data_.template emplace<T>();
  }
  // True when the value holds a child that holds children of its own.
  bool HasGrandchildren() const;

  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  // A scalar's text or a container's children, never both: a container is one allocation.
  std::variant<std::string, std::vector<Value>, std::vector<Member>> data_;
};

// Go's name of a JSON value kind in decoding errors: "null", "bool", "number", "string",
// "array", "object".
std::string_view KindWord(Value::Kind kind);

// A number's text read as float64 with Go's rules (see Value::Float64).
Result<double> ParseFloatText(std::string_view text);

}  // namespace peldor::base::json
