/*
 * Writes numbers as text and creates scalar values behind shared pointers. The factories for texts
 * and bytes take their argument by value and move it on, so a caller that moves its buffer in pays
 * for no copy.
 */
#include "dwixruntime/data/scalar_values.h"

#include "base/gofmt/strconv.h"

namespace peldor::dwixruntime::data {

std::string IntegerValue::String() const { return base::gofmt::FormatInt(value_); }

// Precision -1 asks for the fewest digits that read back as the same 64-bit double, so 0.1 gives
// "0.1".
std::string DoubleValue::String() const { return base::gofmt::FormatFloat(value_, 'g', -1, 64); }

std::shared_ptr<IntegerValue> NewIntegerValue(int64_t value) {
  return std::make_shared<IntegerValue>(value);
}
std::shared_ptr<DoubleValue> NewDoubleValue(double value) {
  return std::make_shared<DoubleValue>(value);
}
std::shared_ptr<BooleanValue> NewBooleanValue(bool value) {
  return std::make_shared<BooleanValue>(value);
}
std::shared_ptr<BlobValue> NewBlobValue(std::vector<uint8_t> value) {
  return std::make_shared<BlobValue>(std::move(value));
}
std::shared_ptr<StringValue> NewStringValue(std::string value) {
  return std::make_shared<StringValue>(std::move(value));
}
std::shared_ptr<SecretValue> NewSecretValue(std::string value) {
  return std::make_shared<SecretValue>(std::move(value));
}

}  // namespace peldor::dwixruntime::data
