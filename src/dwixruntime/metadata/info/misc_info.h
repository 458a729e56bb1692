// The record kinds the loader never builds, kept with their accessors: enumerations, unions and
// their cases, routing information and authentication schemes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace peldor::dwixruntime::metadata::info {

// The values start at 1, so a zeroed SessionType is neither of the two.
enum SessionType : int { SESSION_LESS = 1, SESSION_AWARE = 2 };
// "SESSION_LESS", "SESSION_AWARE", or "" for any other value.
std::string String(SessionType t);

// Plain storage: the getters return references into the record, so they stay valid no longer than
// the record does, and a setter changes what they show.
class EnumerationInfo {
 public:
  const std::string& Identifier() const { return identifier_; }
  void SetIdentifier(std::string v) { identifier_ = std::move(v); }
  const std::string& Documentation() const { return documentation_; }
  void SetDocumentation(std::string v) { documentation_ = std::move(v); }
  const std::vector<std::string>& EnumValues() const { return enumValues_; }
  void SetEnumValues(std::vector<std::string> v) { enumValues_ = std::move(v); }

 private:
  std::string identifier_;
  std::string documentation_;
  std::vector<std::string> enumValues_;
};

// Ties one value to the names of the fields that go with it.
class UnionCase {
 public:
  const std::string& CaseValue() const { return caseValue_; }
  void SetCaseValue(std::string v) { caseValue_ = std::move(v); }
  const std::vector<std::string>& FieldNames() const { return fieldNames_; }
  // Replaces the whole list, while AddToFieldNames appends to it and does not look for duplicates.
  void SetFieldNames(std::vector<std::string> v) { fieldNames_ = std::move(v); }
  void AddToFieldNames(std::string v) { fieldNames_.push_back(std::move(v)); }

 private:
  std::string caseValue_;
  std::vector<std::string> fieldNames_;
};

// Holds a tag and a list of cases, which are shared records.
class UnionInfo {
 public:
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string v) { tag_ = std::move(v); }
  // The list is const but the cases are not: a change made through one of these pointers is seen
  // by everyone who holds that case.
  const std::vector<std::shared_ptr<UnionCase>>& Cases() const { return cases_; }
  void SetCases(std::vector<std::shared_ptr<UnionCase>> v) { cases_ = std::move(v); }
  // The pointer is stored as given, so a null one ends up in the list.
  void AddToCase(std::shared_ptr<UnionCase> c) { cases_.push_back(std::move(c)); }

 private:
  std::string tag_;
  std::vector<std::shared_ptr<UnionCase>> cases_;
};

// The single path and the list of paths are separate fields; setting one leaves the other as it
// was.
class RoutingInfo {
 public:
  const std::string& RoutingStrategy() const { return routingStrategy_; }
  void SetRoutingStrategy(std::string v) { routingStrategy_ = std::move(v); }
  const std::string& RoutingPath() const { return routingPath_; }
  void SetRoutingPath(std::string v) { routingPath_ = std::move(v); }
  const std::vector<std::string>& RoutingPaths() const { return routingPaths_; }
  void SetRoutingPaths(std::vector<std::string> v) { routingPaths_ = std::move(v); }
  void AddToRoutingPaths(std::string v) { routingPaths_.push_back(std::move(v)); }
  const std::vector<std::string>& OperationHints() const { return operationHints_; }
  void SetOperationHints(std::vector<std::string> v) { operationHints_ = std::move(v); }
  void AddToOperationHints(std::string v) { operationHints_.push_back(std::move(v)); }
  // The type name of an identifier; "" when it has none.
  std::string IdTypes(std::string_view identifier) const {
    // The map's transparent comparison finds a string_view without building a string first.
    auto it = idTypes_.find(identifier);
    // Returned by value, so the result outlives later changes to the map. An identifier filed with
    // an empty type name looks the same as a missing one.
    return it == idTypes_.end() ? "" : it->second;
  }
  void SetIdTypes(std::string identifier, std::string typeName) {
    // A second call for the same identifier overwrites the first: "a" set to "X" and then to "Y"
    // reads "Y".
    idTypes_[std::move(identifier)] = std::move(typeName);
  }

 private:
  std::string routingStrategy_;
  std::string routingPath_;
  std::vector<std::string> routingPaths_;
  std::vector<std::string> operationHints_;
  std::map<std::string, std::string, std::less<>> idTypes_;
};

class AuthenticationScheme {
 public:
  const std::string& InterfaceName() const { return interfaceName_; }
  void SetInterfaceName(std::string v) { interfaceName_ = std::move(v); }
  const std::string& SessionManager() const { return sessionManager_; }
  void SetSessionManager(std::string v) { sessionManager_ = std::move(v); }
  // The enum is written with its namespace because this method's name hides it inside the class.
  info::SessionType SessionType() const { return sessionType_; }
  void SetSessionType(info::SessionType v) { sessionType_ = v; }

 private:
  std::string interfaceName_;
  std::string sessionManager_;
  // Zero is no enumerator and marks a type that was not set; String gives "" for it.
  info::SessionType sessionType_ = static_cast<info::SessionType>(0);
};

}  // namespace peldor::dwixruntime::metadata::info
