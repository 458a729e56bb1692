#include "oapdatadispatcher/oapdatadispatcher.h"

#include "base/errors/panic.h"
#include "oapdatadispatcher/logger.h"
#include "util/nil_value.h"

namespace peldor::oapdatadispatcher {
namespace {
class Inert final : public Interface {};
}  // namespace

Handles Start(const Config& c) {
  if (util::IsAnyNilValue(c.AgentHelper, c.ActionOnPanic))
    throw base::Panic(util::recoverable::NilArgumentsError());
  Loggers().Logger().Info("OAP data dispatcher started");
  Join join;
  c.Ctx.OnDone([join] { join.Shutdown.Close(); });
  return {std::make_shared<Inert>(), join};
}

}  // namespace peldor::oapdatadispatcher
