// MethodDefinition: a method's input, output and error definitions. Besides its own errors every
// method holds four implicit standard errors (internal_server_error, invalid_argument,
// unexpected_input, operation_not_found); a method may supply its own definition of one of them.
// Built once when a generated interface is made and shared by every call: immutable, read by
// any number of threads.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/core/identifiers.h"
#include "dwixruntime/data/data_definition.h"
#include "dwixruntime/data/struct_definition.h"

namespace peldor::dwixruntime::core {

using ErrorDefinitionPtr = std::shared_ptr<const data::ErrorDefinition>;

class MethodDefinition {
 public:
  // An empty definition: no id, no definitions, no error map.
  MethodDefinition() = default;
  MethodDefinition(MethodIdentifier id, data::DataDefinitionPtr input,
                   data::DataDefinitionPtr output,
                   std::shared_ptr<const std::map<std::string, ErrorDefinitionPtr>> errors)
      : id_(std::move(id)),
        input_(std::move(input)),
        output_(std::move(output)),
        errorDefinitionMap_(std::move(errors)) {}

  const MethodIdentifier& Identifier() const { return id_; }
  const data::DataDefinitionPtr& InputDefinition() const { return input_; }
  const data::DataDefinitionPtr& OutputDefinition() const { return output_; }
  // Every error, in ascending byte order of the names.
  std::vector<ErrorDefinitionPtr> ErrorDefinitions() const;
  // The error of that name, or an empty definition; test HasErrorDefinition first.
  ErrorDefinitionPtr ErrorDefinition(std::string_view errorName) const;
  bool HasErrorDefinition(std::string_view errorName) const;
  // "Name: <fully qualified name>Input: <kind>Output: <kind>Error: <name>..." with no separators;
  // each part only when present. The provider checksum is computed from it, so it must not
  // change.
  std::string String() const;

 private:
  MethodIdentifier id_;
  data::DataDefinitionPtr input_;
  data::DataDefinitionPtr output_;
  std::shared_ptr<const std::map<std::string, ErrorDefinitionPtr>> errorDefinitionMap_;
};

using MethodDefinitionPtr = std::shared_ptr<const MethodDefinition>;

// The implicit errors first, then `errorDefs` in order, a later one replacing an earlier one of
// the same name. An absent input or output is logged and gives an empty definition.
MethodDefinitionPtr NewMethodDefinition(MethodIdentifier id, data::DataDefinitionPtr input,
                                        data::DataDefinitionPtr output,
                                        const std::vector<ErrorDefinitionPtr>& errorDefs);

}  // namespace peldor::dwixruntime::core
