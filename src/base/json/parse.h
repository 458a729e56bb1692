// Parsing JSON text into a Value, with the limits every reader of outside input needs and Go's
// decoder's leniencies: invalid UTF-8 bytes and lone UTF-16 surrogate escapes read as U+FFFD.
// Error texts are "json: <reason> at offset N"; they are not Go's syntax-error texts.
// Pure function of its input; safe from any thread. Each thread keeps the stacks it parsed its
// last document with, to parse the next one without allocating.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/errors/error.h"
#include "base/json/value.h"

namespace peldor::base::json {

struct ParseOptions {
  // Deepest nesting of arrays and objects accepted (Go's decoder stops at 10000). Parsing
  // recurses once per level: the default needs about 2 MB of stack (more under sanitizers).
  size_t max_depth = 10000;
  // Longest input accepted in bytes; 0 for no limit. Set it for text from outside.
  size_t max_size = 0;
  // Read only the first value and ignore what follows it (Go's json.Decoder); otherwise
  // anything but white space after the value is an error (Go's json.Unmarshal).
  bool first_value = false;
};

// Parses `text`. In first-value mode `consumed`, when given, receives the length of the value
// and the white space after it.
Result<Value> Parse(std::string_view text, const ParseOptions& options = {},
                    size_t* consumed = nullptr);

// Gives back the stacks this thread keeps for its next document: for a thread that parsed a
// large document and will wait long before it parses again (a burst's worker that stays idle).
void ReleaseThreadScratch();

// Replaces invalid UTF-8 in `text` with U+FFFD, one per bad byte as Go does.
std::string SanitizeUtf8(std::string_view text);

}  // namespace peldor::base::json
