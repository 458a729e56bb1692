// OperationMetadata: one operation of a dwix interface as the code that serves it sees it: its
// method definition, the binding of its input structure ("operation-input", one field per
// parameter), the binding of its result, the bindings of the errors it declares (by standard
// error id) and its REST mapping.
//
// Built once by a generated interface when it is made and never changed; the accessors hand out
// what it holds without copying, to any number of threads.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/core/method_definition.h"
#include "dwixruntime/protocol/operation_rest_metadata.h"

namespace peldor::dwixruntime::protocol {

class OperationMetadata {
 public:
  OperationMetadata(core::MethodDefinitionPtr methodDefinition,
                    std::shared_ptr<const bindings::StructType> inputType,
                    bindings::BindingTypePtr outputType, BindingMap errorBindingMap,
                    OperationRestMetadata restMetadata)
      : methodDefinition_(std::move(methodDefinition)),
        inputType_(std::move(inputType)),
        outputType_(std::move(outputType)),
        errorBindingMap_(std::move(errorBindingMap)),
        restMetadata_(std::move(restMetadata)) {}

  const core::MethodDefinitionPtr& MethodDefinition() const { return methodDefinition_; }
  const std::shared_ptr<const bindings::StructType>& InputType() const { return inputType_; }
  const bindings::BindingTypePtr& OutputType() const { return outputType_; }
  const BindingMap& ErrorBindingMap() const { return errorBindingMap_; }
  const OperationRestMetadata& RestMetadata() const { return restMetadata_; }

 private:
  core::MethodDefinitionPtr methodDefinition_;
  std::shared_ptr<const bindings::StructType> inputType_;
  bindings::BindingTypePtr outputType_;
  BindingMap errorBindingMap_;
  OperationRestMetadata restMetadata_;
};

}  // namespace peldor::dwixruntime::protocol
