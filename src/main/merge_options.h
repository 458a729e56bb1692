// How the command line's values override the configuration file's.
#pragma once

#include "main/config.h"

namespace peldor {

// Applies the option values `options` (zero or empty: not given) to `config`, the record read
// from the configuration file, by the kind of each option: a non-empty text, a non-zero number,
// a given optional value, a non-empty map or list replaces the file's value; the set-only flags
// can only switch on; the flags bypass-auth, start-rest-server, enable-mock-get-kxq-token and
// recompute-ptsdb-size always take the command line's value; EnablePM follows DisablePM.
void mergeOptions(const peldorConfig& options, peldorConfig& config);

}  // namespace peldor
