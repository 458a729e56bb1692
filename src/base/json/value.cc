#include "base/json/value.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <system_error>

namespace peldor::base::json {
namespace {

Error RangeError(std::string_view fn, std::string_view text) {
  return Error::New(fmt::format("strconv.{}: parsing \"{}\": value out of range", fn, text));
}

Error SyntaxError(std::string_view fn, std::string_view text) {
  return Error::New(fmt::format("strconv.{}: parsing \"{}\": invalid syntax", fn, text));
}

template <class T>
Result<T> ParseInteger(std::string_view fn, std::string_view text) {
  T v{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) return {{}, RangeError(fn, text)};
  if (ec != std::errc() || ptr != text.data() + text.size()) return {{}, SyntaxError(fn, text)};
  return {v, {}};
}

}  // namespace

const std::string Value::kNoText;
const std::vector<Value> Value::kNoItems;
const std::vector<Value::Member> Value::kNoMembers;

Value::Value(const Value& other) = default;

bool Value::HasGrandchildren() const {
  for (const Value& item : items()) {
    if (!item.items().empty() || !item.members().empty()) return true;
  }
  for (const Member& member : members()) {
    if (!member.second.items().empty() || !member.second.members().empty()) return true;
  }
  return false;
}

Value::~Value() {
  if (!HasGrandchildren()) return;
  // Take every descendant's children away onto work lists, so each list is destroyed after its
  // own children were taken and no destructor call recurses more than one level.
  std::vector<std::vector<Value>> item_lists;
  std::vector<std::vector<Member>> member_lists;
  auto detach = [&](Value& v) {
    if (auto* items = std::get_if<std::vector<Value>>(&v.data_); items && !items->empty()) {
      item_lists.push_back(std::move(*items));
    } else if (auto* members = std::get_if<std::vector<Member>>(&v.data_);
               members && !members->empty()) {
      member_lists.push_back(std::move(*members));
    }
  };
  detach(*this);
  while (!item_lists.empty() || !member_lists.empty()) {
    if (!item_lists.empty()) {
      std::vector<Value> list = std::move(item_lists.back());
      item_lists.pop_back();
      for (Value& item : list) detach(item);
    } else {
      std::vector<Member> list = std::move(member_lists.back());
      member_lists.pop_back();
      for (Member& member : list) detach(member.second);
    }
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

bool operator==(const Value& a, const Value& b) {
  return a.kind_ == b.kind_ && a.bool_ == b.bool_ && a.text() == b.text() &&
         a.items() == b.items() && a.members() == b.members();
}

Value Value::Bool(bool b) {
  Value v;
  v.kind_ = Kind::kBool;
  v.bool_ = b;
  return v;
}

Value Value::Number(std::string text) {
  Value v;
  v.kind_ = Kind::kNumber;
  v.data_ = std::move(text);
  return v;
}

Value Value::String(std::string text) {
  Value v;
  v.kind_ = Kind::kString;
  v.data_ = std::move(text);
  return v;
}

Value Value::Array(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::kArray;
  v.data_ = std::move(items);
  return v;
}

Value Value::Object(std::vector<Member> members) {
  Value v;
  v.kind_ = Kind::kObject;
  v.data_ = std::move(members);
  return v;
}

Result<int64_t> Value::Int64() const { return ParseInteger<int64_t>("ParseInt", text()); }

Result<uint64_t> Value::Uint64() const { return ParseInteger<uint64_t>("ParseUint", text()); }

Result<double> Value::Float64() const { return ParseFloatText(text()); }

Result<double> ParseFloatText(std::string_view text) {
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ptr != text.data() + text.size() ||
      (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return {{}, SyntaxError("ParseFloat", text)};
  }
  if (ec == std::errc::result_out_of_range) {
    // from_chars does not say which way it fell out of range: a negative exponent means the
    // value is too small, which Go rounds to zero without complaint.
    size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-') {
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

Value* Value::Find(std::string_view key) {
  for (Member& m : members()) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

void Value::Set(std::string key, Value v) {
  if (Value* existing = Find(key)) {
    *existing = std::move(v);
    return;
  }
  members().emplace_back(std::move(key), std::move(v));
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
