#include "qphandler/qphandler.h"

namespace peldor::qphandler {
namespace {
class Inert final : public QPHandler {};
}  // namespace

std::shared_ptr<QPHandler> New(std::shared_ptr<slthelper::SLTInventoryHelper>) {
  return std::make_shared<Inert>();
}

}  // namespace peldor::qphandler
