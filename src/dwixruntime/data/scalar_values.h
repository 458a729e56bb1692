// The scalar value kinds: void, integer, double, boolean, blob, string and secret. Each holds
// its value unchanged for its whole life.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dwixruntime/data/data_value.h"

namespace peldor::dwixruntime::data {

// The result of operations without output; all void values are alike.
class VoidValue final : public DataValue {
 public:
  static constexpr const ValueToken& kToken = VoidValuePtr;
  DataType Type() const override { return VOID; }
  const ValueToken& Token() const override { return kToken; }
  // Always absent.
  DataValuePtr Value() const { return nullptr; }
};

class IntegerValue final : public DataValue {
 public:
  static constexpr const ValueToken& kToken = IntegerValuePtr;
  explicit IntegerValue(int64_t value) : value_(value) {}
  DataType Type() const override { return INTEGER; }
  const ValueToken& Token() const override { return kToken; }
  int64_t Value() const { return value_; }
  // Decimal, "-42".
  std::string String() const;
  // The value as a JSON number.
  std::string MarshalJSON() const { return String(); }

 private:
  int64_t value_;
};

class DoubleValue final : public DataValue {
 public:
  static constexpr const ValueToken& kToken = DoubleValuePtr;
  explicit DoubleValue(double value) : value_(value) {}
  DataType Type() const override { return DOUBLE; }
  const ValueToken& Token() const override { return kToken; }
  double Value() const { return value_; }
  // Go's "%g" with the shortest digits: 0.5, 100000, 1e-05, 1.234567e+06.
  std::string String() const;

 private:
  double value_;
};

class BooleanValue final : public DataValue {
 public:
  static constexpr const ValueToken& kToken = BoolValuePtr;
  explicit BooleanValue(bool value) : value_(value) {}
  DataType Type() const override { return BOOLEAN; }
  const ValueToken& Token() const override { return kToken; }
  bool Value() const { return value_; }

 private:
  bool value_;
};

class BlobValue final : public DataValue {
 public:
  static constexpr const ValueToken& kToken = BlobValuePtr;
  explicit BlobValue(std::vector<uint8_t> value) : value_(std::move(value)) {}
  DataType Type() const override { return BLOB; }
  const ValueToken& Token() const override { return kToken; }
  const std::vector<uint8_t>& Value() const { return value_; }

 private:
  std::vector<uint8_t> value_;
};

class StringValue final : public DataValue {
 public:
  static constexpr const ValueToken& kToken = StringValuePtr;
  explicit StringValue(std::string value) : value_(std::move(value)) {}
  DataType Type() const override { return STRING; }
  const ValueToken& Token() const override { return kToken; }
  const std::string& Value() const { return value_; }

 private:
  std::string value_;
};

// A password or token: a text that encoders told to redact replace by a mask.
class SecretValue final : public DataValue {
 public:
  static constexpr const ValueToken& kToken = SecretValuePtr;
  explicit SecretValue(std::string value) : value_(std::move(value)) {}
  DataType Type() const override { return SECRET; }
  const ValueToken& Token() const override { return kToken; }
  const std::string& Value() const { return value_; }

 private:
  std::string value_;
};

std::shared_ptr<IntegerValue> NewIntegerValue(int64_t value);
std::shared_ptr<DoubleValue> NewDoubleValue(double value);
std::shared_ptr<BooleanValue> NewBooleanValue(bool value);
std::shared_ptr<BlobValue> NewBlobValue(std::vector<uint8_t> value);
std::shared_ptr<StringValue> NewStringValue(std::string value);
std::shared_ptr<SecretValue> NewSecretValue(std::string value);

}  // namespace peldor::dwixruntime::data
