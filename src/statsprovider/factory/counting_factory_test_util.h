// For tests of a factory through the provider pool: a factory that passes every call to another
// and counts the provider objects asked of it, so a test sees when the pool makes a new one.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "statsprovider/interface.h"

namespace peldor::statsprovider::factory {

class CountingFactory final : public ProxyFactory {
 public:
  explicit CountingFactory(std::shared_ptr<ProxyFactory> inner) : inner_(std::move(inner)) {}
  base::Result<std::shared_ptr<Interface>> ByObj(const base::Context& ctx,
                                                 const Attributes& obj) override {
    ++made;
    return inner_->ByObj(ctx, obj);
  }
  base::Result<std::shared_ptr<Interface>> ByRsrcId(const base::Context& ctx,
                                                    const pcommon::RsrcId& id) override {
    return inner_->ByRsrcId(ctx, id);
  }
  pcommon::RsrcType RsrcType() const override { return inner_->RsrcType(); }

  std::atomic<int> made = 0;

 private:
  std::shared_ptr<ProxyFactory> inner_;
};

}  // namespace peldor::statsprovider::factory
