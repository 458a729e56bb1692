#include "dbs/records/provider.h"

#include <fmt/format.h>

namespace peldor::dbs {

std::string Provider::String() const {
  return fmt::format("[{}] rsrcId={{{} {} {}}} dir={} trkSn={} meta={}", Id, RsrcId.RsrcType.str(),
                     RsrcId.IdValue, RsrcId.Scheme, SourceDirectory, TrackingSn, Metadata);
}

}  // namespace peldor::dbs
