// A served service for tests of what stands in front of services (the local provider, the
// filters): the test chooses its service id and defines its operations, each of which answers
// by its name and records its calls:
//
//   "echo"    the input as output
//   "take"    a void output
//   "fail"    the error given to SetError, together with the output given to SetOutput
//   "output"  the output given to SetOutput
//   "stream"  a stream of the results given to SetStream, all ready at once
//
// Any other defined operation answers a void output. Safe from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dwixruntime/core/provider.h"

namespace peldor::testing::dwix {

class TestInterface final : public dwixruntime::core::ApiInterface {
 public:
  struct Call {
    std::string operation;
    dwixruntime::data::DataValuePtr input;
  };

  explicit TestInterface(std::string serviceId) : id_(std::move(serviceId)) {}

  // Lists `operation` with `definition`, which may be null (listed, but not defined).
  void Define(const std::string& operation, dwixruntime::core::MethodDefinitionPtr definition);
  // Lists `operation` with a definition of these input and output definitions and errors.
  void Define(const std::string& operation, dwixruntime::data::DataDefinitionPtr input,
              dwixruntime::data::DataDefinitionPtr output,
              const std::vector<dwixruntime::core::ErrorDefinitionPtr>& errors = {});
  void SetError(std::shared_ptr<dwixruntime::data::ErrorValue> error);
  void SetOutput(dwixruntime::data::DataValuePtr output);
  void SetStream(std::vector<dwixruntime::core::MethodResult> results);
  std::vector<Call> Calls() const;

  dwixruntime::core::InterfaceDefinition Definition() const override;
  dwixruntime::core::InterfaceIdentifier Identifier() const override {
    return dwixruntime::core::InterfaceIdentifier(id_);
  }
  dwixruntime::core::MethodResult Invoke(const dwixruntime::core::ExecutionContextPtr& ctx,
                                         const dwixruntime::core::MethodIdentifier& methodId,
                                         const dwixruntime::data::DataValuePtr& input) override;
  dwixruntime::core::MethodDefinitionPtr MethodDefinition(
      const dwixruntime::core::MethodIdentifier& methodId) const override;

 private:
  const std::string id_;
  mutable std::mutex mu_;
  std::map<std::string, dwixruntime::core::MethodDefinitionPtr> definitions_;
  std::shared_ptr<dwixruntime::data::ErrorValue> error_;
  dwixruntime::data::DataValuePtr output_;
  std::vector<dwixruntime::core::MethodResult> stream_;
  std::vector<Call> calls_;
};

}  // namespace peldor::testing::dwix
