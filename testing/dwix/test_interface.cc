/*
 * Keeps a table of operation definitions beside canned results, all under one mutex. Definition
 * and MethodDefinition answer from the table, while Invoke goes by the operation's name and does
 * not consult it. Whether an operation is defined is thus for the caller to check before invoking.
 * Streams are filled and closed before Invoke returns, so no thread is needed.
 */
#include "testing/dwix/test_interface.h"

#include "dwixruntime/data/scalar_values.h"

namespace peldor::testing::dwix {

using dwixruntime::core::InterfaceDefinition;
using dwixruntime::core::InterfaceIdentifier;
using dwixruntime::core::MethodDefinitionPtr;
using dwixruntime::core::MethodIdentifier;
using dwixruntime::core::MethodResult;

void TestInterface::Define(const std::string& operation, MethodDefinitionPtr definition) {
  std::lock_guard lock(mu_);
  // Defining an operation again replaces its earlier definition.
  definitions_[operation] = std::move(definition);
}

void TestInterface::Define(const std::string& operation, dwixruntime::data::DataDefinitionPtr input,
                           dwixruntime::data::DataDefinitionPtr output,
                           const std::vector<dwixruntime::core::ErrorDefinitionPtr>& errors) {
  // Takes no lock itself: the other overload locks mu_, which is not recursive, and id_ is const.
  Define(operation, dwixruntime::core::NewMethodDefinition(
                        MethodIdentifier(InterfaceIdentifier(id_), operation), std::move(input),
                        std::move(output), errors));
}

void TestInterface::SetError(std::shared_ptr<dwixruntime::data::ErrorValue> error) {
  std::lock_guard lock(mu_);
  error_ = std::move(error);
}

void TestInterface::SetOutput(dwixruntime::data::DataValuePtr output) {
  std::lock_guard lock(mu_);
  output_ = std::move(output);
}

void TestInterface::SetStream(std::vector<MethodResult> results) {
  std::lock_guard lock(mu_);
  stream_ = std::move(results);
}

std::vector<TestInterface::Call> TestInterface::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

// Lists operations with a null definition too, so a test can have a name that appears here while
// MethodDefinition returns null for it.
InterfaceDefinition TestInterface::Definition() const {
  std::lock_guard lock(mu_);
  std::map<std::string, MethodIdentifier> methods;
  for (const auto& [name, definition] : definitions_) {
    methods.emplace(name, MethodIdentifier(InterfaceIdentifier(id_), name));
  }
  return InterfaceDefinition(InterfaceIdentifier(id_), std::move(methods));
}

MethodResult TestInterface::Invoke(const dwixruntime::core::ExecutionContextPtr&,
                                   const MethodIdentifier& methodId,
                                   const dwixruntime::data::DataValuePtr& input) {
  std::lock_guard lock(mu_);
  const std::string& operation = methodId.Name();
  // Recorded before the answer is chosen, so failing and unknown operations show up in Calls() as
  // well.
  calls_.push_back(Call{operation, input});
  if (operation == "echo") return MethodResult(input, nullptr);
  if (operation == "fail") return MethodResult(output_, error_);
  if (operation == "output") return MethodResult(output_, nullptr);
  if (operation == "stream") {
    // The capacity equals the number of results, so each TrySend finds room although nobody reads
    // yet; a blocking send here would wait with mu_ held. Three results give a capacity of three,
    // and none gives a stream that is closed from the start.
    base::Chan<MethodResult> stream(stream_.size());
    for (const MethodResult& result : stream_) stream.TrySend(result);
    stream.Close();
    MethodResult result;
    result.SetResponseStream(std::move(stream));
    return result;
  }
  return MethodResult(std::make_shared<dwixruntime::data::VoidValue>(), nullptr);
}

// Null has three causes: the identifier names another interface, the operation was never defined,
// or it was defined with null. The interface check keeps an operation of the same name in another
// service from matching.
MethodDefinitionPtr TestInterface::MethodDefinition(const MethodIdentifier& methodId) const {
  std::lock_guard lock(mu_);
  if (methodId.InterfaceIdentifier().Name() != id_) return nullptr;
  auto it = definitions_.find(methodId.Name());
  return it == definitions_.end() ? nullptr : it->second;
}

}  // namespace peldor::testing::dwix
