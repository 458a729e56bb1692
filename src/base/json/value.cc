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

const Value::Children Value::kNoKids;

Value::Value(const Value& other)
    : kind_(other.kind_),
      bool_(other.bool_),
      text_(other.text_),
      kids_(other.kids_ ? std::make_unique<struct Children>(*other.kids_) : nullptr) {}

Value::~Value() {
  if (!kids_) return;
  // Move every descendant that has children of its own onto a work list, so each is destroyed
  // after its children were taken away and no destructor call recurses more than one level.
  std::vector<std::unique_ptr<Children>> pending;
  pending.push_back(std::move(kids_));
  while (!pending.empty()) {
    std::unique_ptr<Children> kids = std::move(pending.back());
    pending.pop_back();
    for (Value& item : kids->items) {
      if (item.kids_) pending.push_back(std::move(item.kids_));
    }
    for (Member& member : kids->members) {
      if (member.second.kids_) pending.push_back(std::move(member.second.kids_));
    }
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}

bool operator==(const Value& a, const Value& b) {
  return a.kind_ == b.kind_ && a.bool_ == b.bool_ && a.text_ == b.text_ && a.items() == b.items() &&
         a.members() == b.members();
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
  v.text_ = std::move(text);
  return v;
}

Value Value::String(std::string text) {
  Value v;
  v.kind_ = Kind::kString;
  v.text_ = std::move(text);
  return v;
}

Value Value::Array(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::kArray;
  if (!items.empty()) v.items() = std::move(items);
  return v;
}

Value Value::Object(std::vector<Member> members) {
  Value v;
  v.kind_ = Kind::kObject;
  if (!members.empty()) v.members() = std::move(members);
  return v;
}

Result<int64_t> Value::Int64() const { return ParseInteger<int64_t>("ParseInt", text_); }

Result<uint64_t> Value::Uint64() const { return ParseInteger<uint64_t>("ParseUint", text_); }

Result<double> Value::Float64() const { return ParseFloatText(text_); }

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
