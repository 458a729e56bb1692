// The base of a generated operation group's client: the runtime it calls through, replaceable
// with SetTransport while calls are under way (a call keeps the runtime it started with).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "base/errors/error.h"
#include "base/openapi/operation.h"
#include "base/openapi/runtime.h"

namespace peldor::base::openapi {

// `Service` is the group's interface; it declares SetTransport.
template <class Service>
class ClientGroup : public Service {
 public:
  explicit ClientGroup(std::shared_ptr<Runtime> transport) : transport_(std::move(transport)) {}

  void SetTransport(std::shared_ptr<Runtime> transport) override {
    transport_.store(std::move(transport));
  }

 protected:
  template <class Op>
  Result<Success<Op>> Call(std::optional<typename Op::Params> params,
                           const AuthInfoWriter& authInfo) const {
    std::shared_ptr<Runtime> runtime = transport_.load();
    return openapi::Call<Op>(*runtime, std::move(params), authInfo);
  }

 private:
  std::atomic<std::shared_ptr<Runtime>> transport_;
};

}  // namespace peldor::base::openapi
