#include "statsprovider/factory/factory.h"

namespace peldor::statsprovider::factory {
namespace {

class InertFactory final : public ProxyFactory {
 public:
  explicit InertFactory(std::string kind) : kind_(std::move(kind)) {}
  std::string Kind() const override { return kind_; }

 private:
  std::string kind_;
};

std::shared_ptr<ProxyFactory> Make(std::string kind) {
  return std::make_shared<InertFactory>(std::move(kind));
}

}  // namespace

std::shared_ptr<ProxyFactory> NewQbxStatsProviderFactory(
    std::shared_ptr<slthelper::SLTInventoryHelper>, std::shared_ptr<BridgeIDConverter>,
    const std::string&, std::shared_ptr<slthelper::SLTSAHelper>) {
  return Make("QBX");
}

base::Result<std::shared_ptr<ProxyFactory>> NewPeldorFactory(
    const base::Context&, std::shared_ptr<slthelper::SLTSAHelper>) {
  return {Make("PELDOR"), {}};
}

base::Result<std::shared_ptr<ProxyFactory>> NewNaxtFactory() { return {Make("NAXT"), {}}; }

std::shared_ptr<ProxyFactory> NewObsFactory() { return Make("OBSERVABILITY"); }

base::Result<std::shared_ptr<ProxyFactory>> NewDurvFactory() { return {Make("DURV"), {}}; }

}  // namespace peldor::statsprovider::factory
