// The server's option manager (or a host's, "advancedOption"): reading and changing its
// settings.
#pragma once

#include <string>
#include <vector>

#include "torvane/dal25/types/option_value.h"
#include "torvane/object/common.h"

namespace peldor::torvane::object {

struct OptionManager : Common {
  using Common::Common;

  // The options named `name` (all of them for an empty name); an empty list when the answer
  // holds none.
  base::Result<std::vector<types::BaseOptionValue>> Query(const base::Context& ctx,
                                                          const std::string& name) const;
  // UpdateOptions: each value is sent with its record type (OptionValue or a kind of it).
  base::Error Update(const base::Context& ctx,
                     const std::vector<types::BaseOptionValue>& changedValue) const;
};

inline constexpr auto NewOptionManager = &New<OptionManager>;

}  // namespace peldor::torvane::object
