// The texts of a list of errors, for comparing what a conversion reported.
#pragma once

#include <string>
#include <vector>

#include "base/errors/error.h"

namespace peldor::dwixruntime::bindings {

inline std::vector<std::string> Texts(const std::vector<base::Error>& errs) {
  std::vector<std::string> out;
  out.reserve(errs.size());
  for (const base::Error& e : errs) out.push_back(e.Text());
  return out;
}

}  // namespace peldor::dwixruntime::bindings
