#pragma once

#include <string>

namespace peldor::testing {

// The checkout the tests were built from, where they find the schema and the shipped resources.
// Only its definition knows the path, so every other test object is the same in any checkout and
// a compiler cache shares it between them.
const std::string& SourceRoot();

}  // namespace peldor::testing
