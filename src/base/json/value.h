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
#include <vector>

#include "base/errors/error.h"

namespace peldor::base::json {

class Value {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  using Member = std::pair<std::string, Value>;

  Value() = default;  // null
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
  const std::string& text() const { return text_; }

  // A number read at a kind, with Go's strconv rules: integers must be written without fraction
  // or exponent and fit; a float too large for float64 is an error, one too small reads as 0.
  Result<int64_t> Int64() const;
  Result<uint64_t> Uint64() const;
  Result<double> Float64() const;

  std::vector<Value>& items() { return items_; }
  const std::vector<Value>& items() const { return items_; }
  std::vector<Member>& members() { return members_; }
  const std::vector<Member>& members() const { return members_; }

  // The member under exactly `key`, or nullptr.
  const Value* Find(std::string_view key) const;
  Value* Find(std::string_view key);
  // Replaces the member under `key`, or appends one.
  void Set(std::string key, Value v);
  void Push(Value v) { items_.push_back(std::move(v)); }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  std::string text_;
  std::vector<Value> items_;
  std::vector<Member> members_;
};

// Go's name of a JSON value kind in decoding errors: "null", "bool", "number", "string",
// "array", "object".
std::string_view KindWord(Value::Kind kind);

// A number's text read as float64 with Go's rules (see Value::Float64).
Result<double> ParseFloatText(std::string_view text);

}  // namespace peldor::base::json
