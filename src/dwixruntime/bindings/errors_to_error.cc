/*
 * Concatenates the texts in list order, leading blank included; nothing but text survives from the
 * input errors.
 */
#include "dwixruntime/bindings/errors_to_error.h"

#include <string>

namespace peldor::dwixruntime::bindings {

base::Error DWIXerrorsToError(const std::vector<base::Error>& errs) {
  std::string text;
  for (const base::Error& e : errs) {
    text += ' ';
    text += e.Text();
  }
  return base::Error::New(std::move(text));
}

}  // namespace peldor::dwixruntime::bindings
