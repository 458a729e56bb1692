// Info: what holds fields (a structure's fields, an operation's parameters), so one field parser
// fills either.
#pragma once

#include <memory>
#include <string>

#include "dwixruntime/metadata/info/field_info.h"

namespace peldor::dwixruntime::metadata::info {

class Info {
 public:
  virtual ~Info() = default;
  virtual std::string Identifier() const = 0;
  // Files `field` under `name`, replacing an earlier field of that name.
  virtual void SetFieldInfo(std::string name, std::shared_ptr<info::FieldInfo> field) = 0;
};

}  // namespace peldor::dwixruntime::metadata::info
