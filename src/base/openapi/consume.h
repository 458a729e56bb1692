// The JSON decoder the runtime hands to readers: answer bodies are decoded by Go's rules into a
// model, within the JSON reader's depth limit.
#pragma once

#include <string_view>

#include "base/errors/error.h"
#include "base/reflect/value.h"

namespace peldor::base::openapi {

// Decodes the first JSON value of `body` into `target`. A body of nothing but white space leaves
// `target` as it was and is no failure.
Error Consume(std::string_view body, reflect::Value target);

template <class T>
Error Consume(std::string_view body, T& target) {
  return Consume(body, reflect::Value::Of(target));
}

}  // namespace peldor::base::openapi
