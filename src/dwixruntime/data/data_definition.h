// DataDefinition: the shape of data values, used to validate them (a method's input, output and
// errors; a structure and its fields; a list's elements). Definitions are immutable once built
// and published (the one exception, a structure reference's target, is set before), so many
// request threads read them at once without locks.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dwixruntime/data/data_type.h"
#include "dwixruntime/data/data_value.h"

namespace peldor::dwixruntime::data {

class DataDefinition {
 public:
  virtual ~DataDefinition() = default;
  // The kind's short text ("STRUCTURE", "LIST"; "" for an optional): no names, no fields.
  virtual std::string_view String() const = 0;
  virtual DataType Type() const = 0;
  // No errors when `value` fits; otherwise runtime errors, innermost first.
  virtual std::vector<base::Error> Validate(const DataValuePtr& value) const = 0;
};

using DataDefinitionPtr = std::shared_ptr<const DataDefinition>;

}  // namespace peldor::dwixruntime::data
