#include "qcontroller/qcontroller.h"

#include "base/errors/panic.h"
#include "qcontroller/logger.h"
#include "util/nil_value.h"

namespace peldor::qcontroller {
namespace {
class Inert final : public Interface {
 public:
  std::vector<std::shared_ptr<const QuerySpec>> GetQuerySpecsAtOffset(int64_t) override {
    return {};
  }
  void BrokenQueryID(const pcommon::RsrcId&, const statsprovider::QueryID&) override {}
};
}  // namespace

Handles Start(const base::Context& ctx, const Configuration& c) {
  if (util::IsAnyNilValue(c.AcqSpecManager, c.QueryCurator, c.ActionOnPanic, c.SummaryRW,
                          c.ProviderPool, c.ResourceManager)) {
    throw base::Panic(util::recoverable::NilArgumentsError());
  }
  if (c.ExternalOpTimeout < base::Duration::zero()) {
    throw base::Panic("Timing out to an external blocking operation must be a positive integer");
  }
  Loggers().Logger().Info("Query controller started");
  Join join;
  ctx.OnDone([join] { join.Shutdown.Close(); });
  return {std::make_shared<Inert>(), join};
}

}  // namespace peldor::qcontroller
