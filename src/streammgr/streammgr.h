// The stream manager: fans streamed samples out to the data-stream clients. Until the component
// lands this is an inert stand-in: it logs that it started, keeps no state and ends with its
// context.
#pragma once

#include <memory>

#include "base/sync/context.h"
#include "util/recoverable/recoverable.h"

namespace peldor::streammgr {

class StreamManager {
 public:
  virtual ~StreamManager() = default;
};
class StreamDataHandler {
 public:
  virtual ~StreamDataHandler() = default;
};

struct Config {
  util::recoverable::ActionOnPanic ActionOnPanic;
};

struct Handles {
  std::shared_ptr<StreamManager> manager;
  std::shared_ptr<StreamDataHandler> handler;
};

Handles Start(const base::Context& ctx, const Config& config);

}  // namespace peldor::streammgr
