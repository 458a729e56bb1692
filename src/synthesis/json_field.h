// A log field holding a value in its JSON form ("null" should it not encode).
#pragma once

#include <string>

#include "base/json/encode.h"
#include "plogger/field.h"

namespace peldor::synthesis {

template <class T>
plogger::Field jsonField(std::string key, const T& value) {
  auto [text, err] = base::json::Marshal(value);
  return plogger::Any(std::move(key), err ? "null" : text);
}

}  // namespace peldor::synthesis
