// The records of a host's firewall, services, clock, local accounts and certificate: firewall
// rule sets, host services and their policy, the date-time and NTP configuration, account
// specifications (held through BaseHostAccountSpec and written with their kind attribute) and
// the certificate information the host's certificate manager reports. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25::types {

// Unset and false differ: an unset direction is left out, while false is written and states that
// traffic in that direction is not blocked by default.
struct HostFirewallDefaultPolicy {
  std::optional<bool> IncomingBlocked;
  std::optional<bool> OutgoingBlocked;
};
PELDOR_RECORD(HostFirewallDefaultPolicy, "types",
              PELDOR_FIELD(IncomingBlocked, R"(xml:"incomingBlocked,omitempty")"),
              PELDOR_FIELD(OutgoingBlocked, R"(xml:"outgoingBlocked,omitempty")"))

struct HostFirewallRule {
  std::int32_t Port = 0;
  // An EndPort of 0 is left out: port 443 alone writes port 443 and no endPort, while Port 5900
  // with EndPort 5999 writes both. Code that tests a port against a rule must therefore treat 0 as
  // a missing end and not as a bound.
  std::int32_t EndPort = 0;
  std::string Direction;
  std::string PortType;
  std::string Protocol;
};
PELDOR_RECORD(HostFirewallRule, "types", PELDOR_FIELD(Port, R"(xml:"port")"),
              PELDOR_FIELD(EndPort, R"(xml:"endPort,omitempty")"),
              PELDOR_FIELD(Direction, R"(xml:"direction")"),
              PELDOR_FIELD(PortType, R"(xml:"portType,omitempty")"),
              PELDOR_FIELD(Protocol, R"(xml:"protocol")"))

struct HostFirewallRulesetIpList {
  std::vector<std::string> IpAddress;
  // Written even when false. An empty IpAddress list with AllIp false therefore names no address
  // at all, which is the default state of this record; it does not mean that every address is
  // allowed.
  bool AllIp = false;
};
PELDOR_RECORD(HostFirewallRulesetIpList, "types",
              PELDOR_FIELD(IpAddress, R"(xml:"ipAddress,omitempty")"),
              PELDOR_FIELD(AllIp, R"(xml:"allIp")"))

struct HostFirewallRuleset {
  std::string Key;
  std::string Label;
  bool Required = false;
  // The one vector in these records whose tag has no omitempty.
  std::vector<types::HostFirewallRule> Rule;
  // A rule set names at most one service, and empty text means none, while a HostService may list
  // several rule sets.
  std::string Service;
  bool Enabled = false;
  // Unset says nothing about the allowed addresses; a set but default list says that none is
  // named. Check presence before reading AllIp.
  std::optional<types::HostFirewallRulesetIpList> AllowedHosts;
};
PELDOR_RECORD(HostFirewallRuleset, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Label, R"(xml:"label")"), PELDOR_FIELD(Required, R"(xml:"required")"),
              PELDOR_FIELD(Rule, R"(xml:"rule")"),
              PELDOR_FIELD(Service, R"(xml:"service,omitempty")"),
              PELDOR_FIELD(Enabled, R"(xml:"enabled")"),
              PELDOR_FIELD(AllowedHosts, R"(xml:"allowedHosts,omitempty")"))

// A host's firewall: its default policy and rule sets.
struct HostFirewallInfo {
  // Held by value, so it is present even when neither direction is set in it.
  types::HostFirewallDefaultPolicy DefaultPolicy;
  std::vector<types::HostFirewallRuleset> Ruleset;
};
PELDOR_RECORD(HostFirewallInfo, "types", PELDOR_FIELD(DefaultPolicy, R"(xml:"defaultPolicy")"),
              PELDOR_FIELD(Ruleset, R"(xml:"ruleset,omitempty")"))

struct HostServiceSourcePackage {
  std::string SourcePackageName;
  std::string Description;
};
PELDOR_RECORD(HostServiceSourcePackage, "types",
              PELDOR_FIELD(SourcePackageName, R"(xml:"sourcePackageName")"),
              PELDOR_FIELD(Description, R"(xml:"description")"))

// A service of a host; Policy is "on", "off" or "automatic".
struct HostService {
  std::string Key;
  std::string Label;
  bool Required = false;
  bool Uninstallable = false;
  // Running is the present state and Policy a separate setting: a service may be running while its
  // Policy is "off", so neither can be derived from the other.
  bool Running = false;
  std::vector<std::string> Ruleset;
  // Plain text rather than a text enum, so a misspelt value compiles and is written as it stands.
  std::string Policy;
  std::optional<types::HostServiceSourcePackage> SourcePackage;
};
PELDOR_RECORD(HostService, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Label, R"(xml:"label")"), PELDOR_FIELD(Required, R"(xml:"required")"),
              PELDOR_FIELD(Uninstallable, R"(xml:"uninstallable")"),
              PELDOR_FIELD(Running, R"(xml:"running")"),
              PELDOR_FIELD(Ruleset, R"(xml:"ruleset,omitempty")"),
              PELDOR_FIELD(Policy, R"(xml:"policy")"),
              PELDOR_FIELD(SourcePackage, R"(xml:"sourcePackage,omitempty")"))

struct HostServiceInfo {
  // The same records can also arrive without this wrapper, as the ArrayOfHostService declared
  // below.
  std::vector<types::HostService> Service;
};
PELDOR_RECORD(HostServiceInfo, "types", PELDOR_FIELD(Service, R"(xml:"service,omitempty")"))

// The value of the property "serviceInfo.service" of a service system.
PELDOR_DAL25_ARRAY_OF(HostService, types::HostService, R"(xml:"HostService,omitempty")")

struct HostNtpConfig {
  // Left out when empty, so an empty list cannot be told from an unset one in the XML.
  std::vector<std::string> Server;
  std::vector<std::string> ConfigFile;
};
PELDOR_RECORD(HostNtpConfig, "types", PELDOR_FIELD(Server, R"(xml:"server,omitempty")"),
              PELDOR_FIELD(ConfigFile, R"(xml:"configFile,omitempty")"))

struct HostDateTimeConfig {
  std::string TimeZone;
  // Unset leaves NTP out of a change altogether, so TimeZone can be sent alone; a set but empty
  // configuration writes an ntpConfig element with nothing in it.
  std::optional<types::HostNtpConfig> NtpConfig;
};
PELDOR_RECORD(HostDateTimeConfig, "types", PELDOR_FIELD(TimeZone, R"(xml:"timeZone,omitempty")"),
              PELDOR_FIELD(NtpConfig, R"(xml:"ntpConfig,omitempty")"))

// A local account, held through BaseHostAccountSpec. The password travels to the server as the
// API requires; never log a request that carries one.
struct HostAccountSpec {
  std::string Id;
  // Empty text is left out, so a specification without a password sends no password element
  // instead of a blank one.
  std::string Password;
  std::string Description;
};
PELDOR_RECORD(HostAccountSpec, "types", PELDOR_FIELD(Id, R"(xml:"id")"),
              PELDOR_FIELD(Password, R"(xml:"password,omitempty")"),
              PELDOR_FIELD(Description, R"(xml:"description,omitempty")"))

struct BaseHostAccountSpec : base::reflect::Interface {};
// The holder for both account kinds: filled with a HostPosixAccountSpec, it still yields the Id
// through PartOf<HostAccountSpec>, which finds the embedded base.
PELDOR_INTERFACE(BaseHostAccountSpec, "types")

struct HostPosixAccountSpec : HostAccountSpec {
  // An id of 0 is left out just like an unset one; 1001 is written as posixId 1001.
  std::int32_t PosixId = 0;
  // Optional so that refusing shell access (false, written) stays distinct from not mentioning it
  // (unset, left out).
  std::optional<bool> ShellAccess;
};
// The base entry brings in id, password and description, so the warning about logging requests
// applies to this record too.
PELDOR_RECORD(HostPosixAccountSpec, "types", PELDOR_BASE(HostAccountSpec, ""),
              PELDOR_FIELD(PosixId, R"(xml:"posixId,omitempty")"),
              PELDOR_FIELD(ShellAccess, R"(xml:"shellAccess,omitempty")"))

// The host's certificate as its certificate manager reports it ("certificateInfo"); Status is
// always written.
struct HostCertificateManagerCertificateInfo {
  std::string Issuer;
  // Either end of the validity period may be missing. An expiry check has to test NotAfter for
  // presence before comparing it with the current time.
  std::optional<xml::DateTime> NotBefore;
  std::optional<xml::DateTime> NotAfter;
  std::string Subject;
  std::string Status;
};
PELDOR_RECORD(HostCertificateManagerCertificateInfo, "types",
              PELDOR_FIELD(Issuer, R"(xml:"issuer,omitempty")"),
              PELDOR_FIELD(NotBefore, R"(xml:"notBefore,omitempty")"),
              PELDOR_FIELD(NotAfter, R"(xml:"notAfter,omitempty")"),
              PELDOR_FIELD(Subject, R"(xml:"subject,omitempty")"),
              PELDOR_FIELD(Status, R"(xml:"status")"))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_HOST_SERVICES_RECORDS(X)                               \
  X(::peldor::torvane::dal25::types::HostFirewallDefaultPolicy)             \
  X(::peldor::torvane::dal25::types::HostFirewallRule)                      \
  X(::peldor::torvane::dal25::types::HostFirewallRulesetIpList)             \
  X(::peldor::torvane::dal25::types::HostFirewallRuleset)                   \
  X(::peldor::torvane::dal25::types::HostFirewallInfo)                      \
  X(::peldor::torvane::dal25::types::HostServiceSourcePackage)              \
  X(::peldor::torvane::dal25::types::HostService)                           \
  X(::peldor::torvane::dal25::types::HostServiceInfo)                       \
  X(::peldor::torvane::dal25::types::HostNtpConfig)                         \
  X(::peldor::torvane::dal25::types::HostDateTimeConfig)                    \
  X(::peldor::torvane::dal25::types::HostAccountSpec)                       \
  X(::peldor::torvane::dal25::types::HostPosixAccountSpec)                  \
  X(::peldor::torvane::dal25::types::HostCertificateManagerCertificateInfo) \
  X(::peldor::torvane::dal25::types::ArrayOfHostService)
// The array type is listed with the records because it needs a descriptor too; the holder
// BaseHostAccountSpec is not. Keep the list in step with the records above when adding one.
PELDOR_DAL25_HOST_SERVICES_RECORDS(PELDOR_DAL25_EXTERN)
