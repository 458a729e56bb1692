/*
 * Builds a task's error, copying the text out before the fault record is moved in.
 */
#include "torvane/task/error.h"

namespace peldor::torvane::task {

base::Error NewError(types::LocalizedMethodFault fault) {
  Error payload{std::move(fault)};
  std::string text = payload.Text();
  return base::Error::WithPayload(std::move(text), std::move(payload));
}

}  // namespace peldor::torvane::task
