/*
 * Folds a list of errors into one and delivers it on a channel that is then closed.
 */
#include "dwixruntime/core/provider.h"

#include "dwixruntime/bindings/errors_to_error.h"

namespace peldor::dwixruntime::core {

base::Chan<base::Error> GetErrorChan(const std::vector<base::Error>& inputError) {
  // Room for one item lets the send succeed before a receiver exists.
  base::Chan<base::Error> errors(1);
  errors.TrySend(bindings::DWIXerrorsToError(inputError));
  errors.Close();
  return errors;
}

}  // namespace peldor::dwixruntime::core
