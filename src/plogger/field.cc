/*
 * Makes typed fields and writes their values as JSON. Each maker sets the kind together with the
 * one member that kind uses, and AppendValue picks the member to read by the kind alone. A new
 * kind therefore needs both its maker and its case here, in agreement.
 */
#include "plogger/field.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>

#include "base/json/escape.h"

namespace peldor::plogger {

void Field::AppendValue(std::string& out) const {
  switch (kind_) {
    case Kind::Skip:
      // Only the value is left out here; the caller must leave out the key and the comma itself.
      return;
    case Kind::String:
      base::json::AppendQuoted(out, text_, /*escape_html=*/false);
      return;
    case Kind::Int: {
      const fmt::format_int text(num_.int_);
      out.append(text.data(), text.size());
      return;
    }
    case Kind::Uint: {
      const fmt::format_int text(num_.uint_);
      out.append(text.data(), text.size());
      return;
    }
    case Kind::Float:
    // A duration is already stored as seconds in `float_`, so it shares the path of plain floats.
    case Kind::Duration:
      // JSON has no infinities or NaN; they are written as quoted words so the line stays JSON.
      if (std::isnan(num_.float_)) {
        out += "\"NaN\"";
      } else if (std::isinf(num_.float_)) {
        out += num_.float_ > 0 ? "\"+Inf\"" : "\"-Inf\"";
      } else {
        base::json::AppendFloat(out, num_.float_, 64);
      }
      return;
    case Kind::Bool:
      out += num_.bool_ ? "true" : "false";
      return;
    case Kind::Json:
      // Written without escaping or checking, so malformed text would break the JSON of the whole
      // line.
      out += text_;
      return;
  }
}

Field String(std::string key, std::string value) {
  Field f(std::move(key), Field::Kind::String);
  f.text_ = std::move(value);
  return f;
}

Field Int(std::string key, int64_t value) {
  Field f(std::move(key), Field::Kind::Int);
  f.num_.int_ = value;
  return f;
}

Field Uint(std::string key, uint64_t value) {
  Field f(std::move(key), Field::Kind::Uint);
  f.num_.uint_ = value;
  return f;
}

Field Float(std::string key, double value) {
  Field f(std::move(key), Field::Kind::Float);
  f.num_.float_ = value;
  return f;
}

Field Bool(std::string key, bool value) {
  Field f(std::move(key), Field::Kind::Bool);
  f.num_.bool_ = value;
  return f;
}

Field Duration(std::string key, base::Duration value) {
  Field f(std::move(key), Field::Kind::Duration);
  // Converted to fractional seconds at once: 1500 ms is stored as 1.5.
  f.num_.float_ = std::chrono::duration<double>(value).count();
  return f;
}

Field NamedErr(std::string key, const base::Error& err) {
  // The Skip kind lets callers pass an error without testing it first.
  if (!err) return Field(std::move(key), Field::Kind::Skip);
  Field f(std::move(key), Field::Kind::String);
  // The field holds its own text, so it does not depend on `err` afterwards.
  f.text_ = err.Text();
  return f;
}

Field Err(const base::Error& err) { return NamedErr("error", err); }

Field Any(std::string key, std::string json) {
  Field f(std::move(key), Field::Kind::Json);
  f.text_ = std::move(json);
  return f;
}

}  // namespace peldor::plogger
