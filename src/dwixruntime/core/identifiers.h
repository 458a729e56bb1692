// Names of services and methods: an interface is a service id ("com.tuvora.peldor.health"), a
// method is a service id and a method name ("com.tuvora.peldor.health.get"). Plain values.
#pragma once

#include <map>
#include <string>

namespace peldor::dwixruntime::core {

class InterfaceIdentifier {
 public:
  InterfaceIdentifier() = default;
  explicit InterfaceIdentifier(std::string interfaceName)
      : interfaceName_(std::move(interfaceName)) {}
  const std::string& Name() const { return interfaceName_; }
  const std::string& String() const { return interfaceName_; }
  bool Equals(const InterfaceIdentifier& other) const {
    return interfaceName_ == other.interfaceName_;
  }

 private:
  std::string interfaceName_;
};

class MethodIdentifier {
 public:
  MethodIdentifier() = default;
  MethodIdentifier(core::InterfaceIdentifier interfaceIdentifier, std::string methodName)
      : interfaceIdentifier_(std::move(interfaceIdentifier)), methodName_(std::move(methodName)) {}
  const core::InterfaceIdentifier& InterfaceIdentifier() const { return interfaceIdentifier_; }
  const std::string& Name() const { return methodName_; }
  static std::string MethodNameDelimiter() { return "."; }
  // The service id, ".", the method name.
  std::string FullyQualifiedName() const {
    return interfaceIdentifier_.Name() + MethodNameDelimiter() + methodName_;
  }
  // Both the service id and the method name are empty.
  bool IsEmpty() const { return interfaceIdentifier_.Name().empty() && methodName_.empty(); }

 private:
  core::InterfaceIdentifier interfaceIdentifier_;
  std::string methodName_;
};

// A service and its methods by name. Two definitions are equal when their service ids are.
class InterfaceDefinition {
 public:
  InterfaceDefinition() = default;
  InterfaceDefinition(core::InterfaceIdentifier id,
                      std::map<std::string, MethodIdentifier> methodIds)
      : id_(std::move(id)), methodIds_(std::move(methodIds)) {}
  const core::InterfaceIdentifier& Identifier() const { return id_; }
  // The live map.
  std::map<std::string, MethodIdentifier>& MethodIdentifiers() { return methodIds_; }
  const std::map<std::string, MethodIdentifier>& MethodIdentifiers() const { return methodIds_; }
  bool Equals(const InterfaceDefinition& other) const { return id_.Equals(other.id_); }

 private:
  core::InterfaceIdentifier id_;
  std::map<std::string, MethodIdentifier> methodIds_;
};

}  // namespace peldor::dwixruntime::core
