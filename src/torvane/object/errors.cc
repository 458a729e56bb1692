/*
 * Defines the shared error values, one object each, so that a comparison by identity works across
 * the package.
 */
#include "torvane/object/errors.h"

namespace peldor::torvane::object {

const base::Error ErrNotSupported =
    base::Error::New("product/version specific feature not supported by target");
const base::Error ErrKeyNameNotFound = base::Error::New("key name not found");
const base::Error ErrFileNotExist = base::Error::New("file does not exist");

}  // namespace peldor::torvane::object
