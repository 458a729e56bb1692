/*
 * Builds provider factories that carry a resource type and nothing else. Both public functions go
 * through one shared class whose two provider lookups return a null provider with an error, so a
 * caller can read the type but must handle the error on each lookup.
 */
#include "statsprovider/factory/factory.h"

#include <utility>

#include "pcommon/rsrc_type.h"

namespace peldor::statsprovider::factory {
namespace {

class InertFactory final : public ProxyFactory {
 public:
  explicit InertFactory(pcommon::RsrcType type) : type_(std::move(type)) {}

  base::Result<std::shared_ptr<Interface>> ByObj(const base::Context&, const Attributes&) override {
    return {nullptr, base::Error::New("Error: Not implemented")};
  }
  base::Result<std::shared_ptr<Interface>> ByRsrcId(const base::Context&,
                                                    const pcommon::RsrcId&) override {
    return {nullptr, base::Error::New("Error: Not implemented")};
  }
  pcommon::RsrcType RsrcType() const override { return type_; }

 private:
  const pcommon::RsrcType type_;
};

std::shared_ptr<ProxyFactory> Make(pcommon::RsrcType type) {
  return std::make_shared<InertFactory>(std::move(type));
}

}  // namespace

// Neither argument is named or read, so the result depends on nothing passed in, and the returned
// error is empty.
base::Result<std::shared_ptr<ProxyFactory>> NewPeldorFactory(
    const base::Context&, std::shared_ptr<slthelper::SLTSAHelper>) {
  return {Make(pcommon::RsrcTypePeldor), {}};
}

base::Result<std::shared_ptr<ProxyFactory>> NewNaxtFactory() {
  return {Make(pcommon::RsrcTypeNaxt), {}};
}

}  // namespace peldor::statsprovider::factory
