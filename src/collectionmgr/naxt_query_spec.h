// The counters the NAXT collector streams: a JSON array of counter instances in a file the
// operator maintains, read whole each time a collector starts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "statsprovider/query.h"

namespace peldor::collectionmgr {

// The file read when the configuration names none.
inline constexpr const char* defaultNaxtQuerySpecFilePath =
    "resources/naxtqueryspec/naxtqueryspec.json";

class naxtQuerySpecGetterInterface {
 public:
  virtual ~naxtQuerySpecGetterInterface() = default;
  // The counter instances, in file order.
  virtual const std::vector<statsprovider::CounterInstance>& getNaxtQuerySpec() const = 0;
};

// Reads and decodes the file at `filePath` (defaultNaxtQuerySpecFilePath when empty). Each
// failure is logged with its own text and returned.
base::Result<std::shared_ptr<const naxtQuerySpecGetterInterface>> buildQuerySpecGetter(
    const std::string& filePath);

}  // namespace peldor::collectionmgr
