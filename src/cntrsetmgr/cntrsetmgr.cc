#include "cntrsetmgr/cntrsetmgr.h"

#include "base/errors/panic.h"
#include "util/recoverable/recoverable.h"

namespace peldor::cntrsetmgr {
namespace {
class Inert final : public Interface {};
}  // namespace

std::shared_ptr<Interface> New(std::shared_ptr<dataaccess::CntrSetDataInterface> data) {
  if (!data) throw base::Panic(util::recoverable::NilArgumentsError());
  return std::make_shared<Inert>();
}

}  // namespace peldor::cntrsetmgr
