// How the appliance answers the creation of a spec it already holds: the standard "error" error
// with the message "com.tuvora.peldor.acq_specs_create_failed_conflict", whose string parameter
// "id" names the spec that is there.
#pragma once

#include <string>

#include "base/errors/error.h"

namespace peldor::acqspecscreator::sltsa {

struct alreadyExists {
  bool exists = false;
  // The existing spec's id; empty when the message names none (that is logged).
  std::string id;
};

// The first conflict message of the error decides; any other error is not a conflict.
alreadyExists isAcqSpecAlreadyExistsError(const base::Error& err);

}  // namespace peldor::acqspecscreator::sltsa
