// OptionalValue: a value that may be unset (holding the absent value).
#pragma once

#include <memory>
#include <string>

#include "base/errors/error.h"
#include "dwixruntime/data/data_value.h"

namespace peldor::dwixruntime::data {

class StructValue;

class OptionalValue final : public DataValue {
 public:
  static constexpr const ValueToken& kToken = OptionalValuePtr;
  explicit OptionalValue(DataValuePtr value) : value_(std::move(value)) {}
  DataType Type() const override { return OPTIONAL; }
  const ValueToken& Token() const override { return kToken; }

  bool IsSet() const { return value_ != nullptr; }
  const DataValuePtr& Value() const { return value_; }
  // The held text; "dwix.data.optional.getvalue.unset" when unset,
  // "dwix.data.optional.getvalue.mismatch" when it holds another kind.
  base::Result<std::string> String() const;
  // The held structure, with the same two errors.
  base::Result<std::shared_ptr<StructValue>> Struct() const;

 private:
  DataValuePtr value_;
};

// An optional holding `value`; an absent value gives an unset optional.
std::shared_ptr<OptionalValue> NewOptionalValue(DataValuePtr value = nullptr);

}  // namespace peldor::dwixruntime::data
