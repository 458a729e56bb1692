// For tests: an inventory and an appliance helper whose every operation fails ("not scripted in
// this test") or answers empty values. A test fake derives from one and overrides only the
// operations its test scripts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "slthelper/slthelper.h"

namespace peldor::inventorytest {

// A free function because both classes below, and fakes derived from them, share it; inline
// because the header may be included by several source files of one program.
inline base::Error NotScripted() { return base::Error::New("not scripted in this test"); }

// Holds no data, and no method calls another, so scripting GetHosts, for example, leaves the
// lookups by id, DNS name and address failing until they are overridden too.
class FailingInventory : public slthelper::SLTInventoryHelper {
 public:
  base::Result<std::map<pcommon::RsrcId, slthelper::Dvs>> GetDvssInfo(
      const base::Context&, const std::vector<pcommon::RsrcId>&) override {
    return {{}, NotScripted()};
  }
  base::Result<std::string> GetHostAuthInfo(const base::Context&, std::string_view,
                                            std::string_view, std::string_view) override {
    return {{}, NotScripted()};
  }
  // The error sets this apart from a lookup that finds nothing: a fake says "unknown host" with an
  // empty optional and no error.
  base::Result<std::optional<slthelper::Host>> GetHostByDNS(const base::Context&,
                                                            std::string_view) override {
    return {{}, NotScripted()};
  }
  base::Result<std::optional<slthelper::Host>> GetHostByID(const base::Context&,
                                                           std::string_view) override {
    return {{}, NotScripted()};
  }
  base::Result<std::optional<slthelper::Host>> GetHostByIP(const base::Context&,
                                                           std::string_view) override {
    return {{}, NotScripted()};
  }
  base::Result<std::int64_t> GetHostUptime(const base::Context&, std::string_view) override {
    return {0, NotScripted()};
  }
  base::Result<std::vector<slthelper::Host>> GetHosts(const base::Context&) override {
    return {{}, NotScripted()};
  }
  // There is no room for an error in the return type, so an unscripted call looks like a session
  // without a cookie.
  std::string GetSLTSessionCookie() override { return ""; }
  std::string GetSltUUID(const base::Context&) override { return ""; }
  base::Result<std::map<pcommon::RsrcId, slthelper::Vm>> GetVmsInfo(
      const base::Context&, const std::vector<pcommon::RsrcId>&) override {
    return {{}, NotScripted()};
  }
  base::Result<std::map<pcommon::RsrcId, pcommon::RsrcIdSet>> GetVmsOfHosts(
      const base::Context&, const std::vector<pcommon::RsrcId>&) override {
    return {{}, NotScripted()};
  }
  // The false goes with an error, so it means that the question failed, not that the host is down.
  base::Result<bool> IsHostAvailable(const base::Context&, std::string_view) override {
    return {false, NotScripted()};
  }
  // Logging out does nothing and leaves no trace; a test that counts logouts must override it.
  void SltLogout(const base::Context&) override {}
};

// The same scheme for the appliance side: session and token calls fail with NotScripted().
class FailingApplianceHelper : public slthelper::SLTSAHelper {
 public:
  base::Result<std::string> CreateSession(const base::Context&) override {
    return {{}, NotScripted()};
  }
  base::Result<std::string> GetKXQToken(const base::Context&) override {
    return {{}, NotScripted()};
  }
  base::Result<std::string> GetSltSAMLToken(const base::Context&, std::string_view) override {
    return {{}, NotScripted()};
  }
  // Empty with no error, unlike the token calls around it.
  std::string GetSltsaEndpointURL(const base::Context&) override { return ""; }
  base::Result<std::vector<std::string>> GetSltsaTrustedRootCAs(const base::Context&) override {
    return {{}, NotScripted()};
  }
};

}  // namespace peldor::inventorytest
