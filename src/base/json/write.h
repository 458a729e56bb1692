// Writing a Value as compact JSON in the Go encoder's forms: members in their order, strings
// quoted as escape.h describes, numbers as their kept text. Pure functions; safe from any thread.
#pragma once

#include <string>

#include "base/json/value.h"

namespace peldor::base::json {

struct WriteOptions {
  // Escape < > & as \u003c \u003e \u0026 (Go's default). Clear it only where the receiving
  // side needs them as they are.
  bool escape_html = true;
};

void AppendValue(std::string& out, const Value& v, const WriteOptions& options = {});
std::string Write(const Value& v, const WriteOptions& options = {});

}  // namespace peldor::base::json
