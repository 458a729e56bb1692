#include "propool/propool.h"

#include <mutex>

#include "plogger/field.h"
#include "propool/logger.h"

namespace peldor::propool {
namespace {

class Pool final : public ProviderProxyPool {
 public:
  void RegisterObjSupplier(ObjSupplier supplier) override {
    std::lock_guard lock(mu_);
    supplier_ = std::move(supplier);
  }

 private:
  std::mutex mu_;
  ObjSupplier supplier_;
};

}  // namespace

base::Result<std::shared_ptr<ProviderProxyPool>> Start(const base::Context&,
                                                       const Configuration& config) {
  if (config.Factories.empty()) {
    return {nullptr, base::Error::New("Provided factory list must contain at least one factory")};
  }
  for (const auto& f : config.Factories) {
    if (!f) return {nullptr, base::Error::New("Factory list must contain concrete factories")};
  }
  Loggers().Logger().Info("ProviderProxyPool instantiated",
                          plogger::String("Policy", config.Policy));
  return {std::make_shared<Pool>(), {}};
}

}  // namespace peldor::propool
