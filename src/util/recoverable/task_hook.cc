/*
 * Applies Func's catch-and-report steps to tasks that arrive one at a time, under one fixed
 * action.
 */
#include "util/recoverable/task_hook.h"

#include <cxxabi.h>

#include <exception>
#include <utility>

namespace peldor::util::recoverable {

std::function<void(const std::function<void()>&)> TaskHook(ActionOnPanic action) {
  // The work comes later, with each call, so only the action can be checked here.
  internal::CheckArguments(true, static_cast<bool>(action));
  return [action = std::move(action)](const std::function<void()>& run) {
    try {
      run();
    } catch (const abi::__forced_unwind&) {
      throw;  // thread cancellation must unwind all the way
    } catch (...) {
      GenericPanicHandler(std::current_exception(), action);
    }
  };
}

}  // namespace peldor::util::recoverable
