// The operations every model of the discovery agent's API offers: Validate (its required
// members, those held as optional values, are present), MarshalBinary and UnmarshalBinary (its
// JSON). Required members are written as null when absent; the others are left out when empty.
#pragma once

#include "base/openapi/model.h"

namespace peldor::sltdiscoveryagent::models {

using base::openapi::MarshalBinary;
using base::openapi::UnmarshalBinary;
using base::openapi::Validate;

}  // namespace peldor::sltdiscoveryagent::models
