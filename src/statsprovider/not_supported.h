// A base for the provider kinds whose protocol has only one or two of the provider operations:
// every query operation answers the plain error "Error: Not Supported" at once, IsAvailable
// answers false with it, and GetStream answers "Error: Not implemented". A kind overrides the
// operations its protocol has, and says whether its network layer is pooled.
#pragma once

#include <cstdint>
#include <vector>

#include "statsprovider/interface.h"

namespace peldor::statsprovider {

inline constexpr const char* kNotSupportedError = "Error: Not Supported";
inline constexpr const char* kNotImplementedError = "Error: Not implemented";

class NotSupportedProvider : public Interface {
 public:
  base::Result<CreateResult> CreateQuery(const base::Context&, const CreateSpec&) override {
    return {{}, base::Error::New(kNotSupportedError)};
  }
  base::Error DeleteQuery(const base::Context&, const QueryID&) override {
    return base::Error::New(kNotSupportedError);
  }
  base::Result<ExecuteResult> ExecuteQuery(const base::Context&, const QueryID&) override {
    return {{}, base::Error::New(kNotSupportedError)};
  }
  base::Result<QueryInfo> GetQuery(const base::Context&, const QueryID&) override {
    return {{}, base::Error::New(kNotSupportedError)};
  }
  base::Result<StreamHandler> GetStream(const base::Context&, const QueryID*,
                                        const StreamSpec&) override {
    return {{}, base::Error::New(kNotImplementedError)};
  }
  base::Result<bool> IsAvailable(const base::Context&) override {
    return {false, base::Error::New(kNotSupportedError)};
  }
  base::Result<ListResult> ListCounters(const base::Context&, std::int64_t) override {
    return {{}, base::Error::New(kNotSupportedError)};
  }
  base::Result<std::vector<QueryID>> ListQueries(const base::Context&) override {
    return {{}, base::Error::New(kNotSupportedError)};
  }
  base::Error UpdateQuery(const base::Context&, const QueryID&, const UpdateSpec&) override {
    return base::Error::New(kNotSupportedError);
  }
};

}  // namespace peldor::statsprovider
