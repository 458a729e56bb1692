// Where the default-spec creator takes its template specs from. The templates are stored
// acquisition specs in their JSON form: one array of
//   {"id", "counters": {"cidmid": {"cid", "mid", "IsMidSet"}, "counter_set"},
//    "resources": [{"rsrc_id": {"rsrc_type", "id_value", "scheme"}, "query_predicate"}],
//    "interval", "expiration", "memo", "UserID", "EndpointSpecIDs", "CreatedAt", "ModifiedAt",
//    "Internal"}.
#pragma once

#include <istream>
#include <memory>
#include <vector>

#include "base/errors/error.h"
#include "dbs/records/acqspec.h"

namespace peldor::acqspecscreator {

class AcqSpecGetterInterface {
 public:
  virtual ~AcqSpecGetterInterface() = default;
  // The current templates, each a record of the caller's own.
  virtual base::Result<std::vector<dbs::AcqSpec>> GetLatestAcqSpecs() = 0;
};

// The templates read once, given unchanged every time. Safe from several threads at once.
class AcqSpecGetterFromFile final : public AcqSpecGetterInterface {
 public:
  explicit AcqSpecGetterFromFile(std::vector<dbs::AcqSpec> specs) : specs_(std::move(specs)) {}
  base::Result<std::vector<dbs::AcqSpec>> GetLatestAcqSpecs() override { return {specs_, {}}; }

 private:
  const std::vector<dbs::AcqSpec> specs_;
};

// Reads the whole input and decodes it as one JSON array of stored specs. An input that cannot
// be read logs at panic level "Failed to read acquisition specs data", one that does not decode
// "Could not marshal acqspecs data into []dbs.AcqSpec" (with the bytes read); both throw
// base::Panic.
std::shared_ptr<AcqSpecGetterFromFile> NewAcqSpecsGetterFromFile(std::istream& in);

}  // namespace peldor::acqspecscreator
