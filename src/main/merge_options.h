// How the command line's values override the configuration file's.
#pragma once

#include "main/config.h"

namespace peldor {

// Applies the option values `options` (zero or empty: not given) to `config`, the record read
// from the configuration file, field by field as the record's tags say: an option marked
// merge "always" takes the command line's value; any other replaces the file's value when it
// is given (a non-empty text, map or list, a non-zero number, a set flag, a present optional).
// EnablePM follows DisablePM.
void mergeOptions(const peldorConfig& options, peldorConfig& config);

}  // namespace peldor
