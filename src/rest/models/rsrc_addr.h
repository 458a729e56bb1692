// The global address of one resource: its id and the resource ids that make it up.
#pragma once

#include "base/reflect/type_of.h"
#include "rest/models/acq_spec.h"
#include "rest/models/text_types.h"

namespace peldor::rest::models {

struct RsrcAddr {
  ID Id;
  RsrcIDList Resource;  // required

  friend bool operator==(const RsrcAddr&, const RsrcAddr&) = default;
};
PELDOR_RECORD(RsrcAddr, "models", PELDOR_FIELD(Id, R"(json:"id")"),
              PELDOR_FIELD(Resource, R"(json:"resource")"))

}  // namespace peldor::rest::models
