// Adapters that let a plain function stand where a one-method supplier or consumer is wanted
// (telemetry gauges reading a value, components reporting one).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace peldor::util {

class SupplierFuncInt64 {
 public:
  explicit SupplierFuncInt64(std::function<int64_t()> fn) : fn_(std::move(fn)) {}
  int64_t GetInt64() const { return fn_(); }

 private:
  std::function<int64_t()> fn_;
};

class SupplierFuncFloat64 {
 public:
  explicit SupplierFuncFloat64(std::function<double()> fn) : fn_(std::move(fn)) {}
  double GetFloat64() const { return fn_(); }

 private:
  std::function<double()> fn_;
};

class ConsumerInt64 {
 public:
  virtual ~ConsumerInt64() = default;
  virtual void AcceptInt64(int64_t v) = 0;
};

class ConsumerFuncInt64 final : public ConsumerInt64 {
 public:
  explicit ConsumerFuncInt64(std::function<void(int64_t)> fn) : fn_(std::move(fn)) {}
  void AcceptInt64(int64_t v) override { fn_(v); }

 private:
  std::function<void(int64_t)> fn_;
};

}  // namespace peldor::util
