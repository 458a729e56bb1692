// For the host provider's and the host factory's tests: an inventory that hands out host tokens
// and counts them by role, an appliance helper that gives scripted roots and SAML tokens, and a
// bridge-id converter that knows a fixed map. All are safe from several threads.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "statsprovider/bridge_id_converter.h"
#include "testing/failing_inventory.h"

namespace peldor::testing {

// Tokens are "<role>-token-<n>", n counting the role's tokens from 1. Hosts are those Put.
class TokenInventory : public inventorytest::FailingInventory {
 public:
  base::Result<std::string> GetHostAuthInfo(const base::Context&, std::string_view,
                                            std::string_view, std::string_view roleName) override {
    std::lock_guard lock(mu_);
    const int n = ++requests_[std::string(roleName)];
    if (failure_) return {{}, base::Error::New(*failure_)};
    return {std::string(roleName) + "-token-" + std::to_string(n), {}};
  }

  base::Result<std::optional<slthelper::Host>> GetHostByID(const base::Context&,
                                                           std::string_view hostId) override {
    std::lock_guard lock(mu_);
    auto it = hosts_.find(std::string(hostId));
    if (it == hosts_.end()) return {std::nullopt, {}};
    return {it->second, {}};
  }

  // Token requests of `role` so far, failed ones included.
  int Requests(std::string_view role) const {
    std::lock_guard lock(mu_);
    auto it = requests_.find(std::string(role));
    return it == requests_.end() ? 0 : it->second;
  }
  // Every fetch fails with `text` from now on; none: they succeed again.
  void FailWith(std::optional<std::string> text) {
    std::lock_guard lock(mu_);
    failure_ = std::move(text);
  }
  void Put(slthelper::Host host) {
    std::lock_guard lock(mu_);
    hosts_[host.IdValue] = std::move(host);
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, int> requests_;
  std::optional<std::string> failure_;
  std::map<std::string, slthelper::Host> hosts_;
};

// Gives `roots` and the SAML token `samlToken`, or "token-<n>" for the n-th request once
// NumberTokens was called; records the role of every request.
class ScriptedApplianceHelper : public inventorytest::FailingApplianceHelper {
 public:
  ScriptedApplianceHelper(std::vector<std::string> roots, std::string samlToken)
      : roots_(std::move(roots)), saml_(std::move(samlToken)) {}

  base::Result<std::string> GetSltSAMLToken(const base::Context&,
                                            std::string_view roleName) override {
    std::lock_guard lock(mu_);
    samlRoles_.emplace_back(roleName);
    if (samlFailures_ > 0) {
      --samlFailures_;
      return {{}, base::Error::New("SAML token service unavailable")};
    }
    if (numbered_) return {"token-" + std::to_string(samlRoles_.size()), {}};
    return {saml_, {}};
  }
  base::Result<std::vector<std::string>> GetSltsaTrustedRootCAs(const base::Context&) override {
    std::lock_guard lock(mu_);
    ++rootsRequests_;
    if (rootsFailure_) return {{}, base::Error::New(*rootsFailure_)};
    return {roots_, {}};
  }

  int SamlRequests() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(samlRoles_.size());
  }
  std::vector<std::string> SamlRoles() const {
    std::lock_guard lock(mu_);
    return samlRoles_;
  }
  int RootsRequests() const {
    std::lock_guard lock(mu_);
    return rootsRequests_;
  }
  // The next `n` SAML token requests fail with "SAML token service unavailable".
  void FailSaml(int n) {
    std::lock_guard lock(mu_);
    samlFailures_ = n;
  }
  void NumberTokens() {
    std::lock_guard lock(mu_);
    numbered_ = true;
  }
  // Every later roots request fails with `text`.
  void FailRoots(std::string text) {
    std::lock_guard lock(mu_);
    rootsFailure_ = std::move(text);
  }

 private:
  mutable std::mutex mu_;
  const std::vector<std::string> roots_;
  const std::string saml_;
  std::vector<std::string> samlRoles_;
  int samlFailures_ = 0;
  bool numbered_ = false;
  int rootsRequests_ = 0;
  std::optional<std::string> rootsFailure_;
};

class MapBridgeConverter : public statsprovider::BridgeIDConverter {
 public:
  explicit MapBridgeConverter(statsprovider::RidToRidMap known = {}) : known_(std::move(known)) {}

  statsprovider::RidToRidMap FromBridgeID(const std::vector<pcommon::RsrcId>& bridgeIds) override {
    statsprovider::RidToRidMap found;
    for (const pcommon::RsrcId& id : bridgeIds) {
      if (auto it = known_.find(id); it != known_.end()) found.insert(*it);
    }
    return found;
  }
  bool IsSchemeConversionNeeded(const pcommon::RsrcId* rsrcId) override {
    return rsrcId != nullptr && rsrcId->Scheme == "guid";
  }

 private:
  const statsprovider::RidToRidMap known_;
};

}  // namespace peldor::testing
