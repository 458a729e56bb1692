// Typed key/value fields of a structured log record. A field is a small value made by one of the
// helpers below; its value is written as JSON only when a record that carries it is written, so
// fields of records that no output takes cost only their construction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"

namespace peldor::plogger {

class Field {
 public:
  enum class Kind : uint8_t { Skip, String, Int, Uint, Float, Bool, Duration, Json };

  const std::string& Key() const { return key_; }
  Kind GetKind() const { return kind_; }
  // Appends the value as JSON (a quoted string, a number, true/false, or the raw JSON text).
  void AppendValue(std::string& out) const;

 private:
  friend Field String(std::string key, std::string value);
  friend Field Int(std::string key, int64_t value);
  friend Field Uint(std::string key, uint64_t value);
  friend Field Float(std::string key, double value);
  friend Field Bool(std::string key, bool value);
  friend Field Duration(std::string key, base::Duration value);
  friend Field NamedErr(std::string key, const base::Error& err);
  friend Field Any(std::string key, std::string json);

  Field(std::string key, Kind kind) : key_(std::move(key)), kind_(kind) {}

  std::string key_;
  Kind kind_;
  std::string text_;  // String: the text; Json: the JSON text
  union {
    int64_t int_;
    uint64_t uint_;
    double float_;
    bool bool_;
  } num_{};
};

Field String(std::string key, std::string value);
Field Int(std::string key, int64_t value);
Field Uint(std::string key, uint64_t value);
Field Float(std::string key, double value);
Field Bool(std::string key, bool value);
// Written as seconds in floating point (1.5 for 1500 ms).
Field Duration(std::string key, base::Duration value);
// The error's text under `key`; no error gives a field that is not written at all.
Field NamedErr(std::string key, const base::Error& err);
// The error's text under the key "error"; no error gives a field that is not written at all.
Field Err(const base::Error& err);
// `json` must be one complete JSON value (an object, a list, ...); it is written as it is.
Field Any(std::string key, std::string json);

}  // namespace peldor::plogger
