#include "streammgr/streammgr.h"

#include "streammgr/logger.h"

namespace peldor::streammgr {
namespace {
class Inert final : public StreamManager, public StreamDataHandler {};
}  // namespace

Handles Start(const base::Context&, const Config&) {
  Loggers().Logger().Info("Stream manager initialized successfully");
  auto inert = std::make_shared<Inert>();
  return {inert, inert};
}

}  // namespace peldor::streammgr
