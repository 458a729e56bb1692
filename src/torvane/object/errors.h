// The package's error values, set once when the program starts and only read afterwards;
// callers compare a returned error with them by identity (base::Error::Is).
#pragma once

#include "base/errors/error.h"

namespace peldor::torvane::object {

// "product/version specific feature not supported by target": the host configuration manager's
// answer for a versioned manager the host does not have.
extern const base::Error ErrNotSupported;
// "key name not found".
extern const base::Error ErrKeyNameNotFound;
// "file does not exist": a datastore file the server does not have.
extern const base::Error ErrFileNotExist;

}  // namespace peldor::torvane::object
