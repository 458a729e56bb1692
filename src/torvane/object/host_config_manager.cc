/*
 * Finds the manager objects of a host and wraps them for the caller. Each accessor passes a member
 * name to reference(), which reads that property from the host, and hands the outcome to Wrap or
 * WrapWithHost. Those pass an error on unchanged or build the wrapper on the same client. No
 * reference is kept between calls, so each accessor call asks the server again.
 */
#include "torvane/object/host_config_manager.h"

#include <string>
#include <vector>

#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/property_collector.h"
#include "torvane/object/errors.h"

namespace peldor::torvane::object {
namespace {

// The manager wrapper W of `found` on the configuration manager's client.
template <class W>
base::Result<W> Wrap(const HostConfigManager& m,
                     base::Result<types::ManagedObjectReference> found) {
  // Taking the whole result lets an accessor nest the lookup in the call: a failed lookup comes
  // out as the same error, with a default wrapper that must not be used.
  if (found.err) return {{}, found.err};
  return {W(m.Client(), std::move(found.value)), {}};
}

// The same for the managers that also hold their host.
template <class W>
base::Result<W> WrapWithHost(const HostConfigManager& m,
                             base::Result<types::ManagedObjectReference> found) {
  if (found.err) return {{}, found.err};
  // The configuration manager carries the host's own reference, so m.Reference() is the host that
  // the new wrapper needs as its third argument.
  return {W(m.Client(), std::move(found.value), m.Reference()), {}};
}

}  // namespace

base::Result<types::ManagedObjectReference> HostConfigManager::reference(const base::Context& ctx,
                                                                         std::string_view member,
                                                                         bool versioned) const {
  const std::string path = "configManager." + std::string(member);
  // The raw contents are read instead of a typed record, so one function can serve any member by
  // its name.
  std::vector<types::ObjectContent> contents;
  if (base::Error err = Properties(ctx, r, {path}, &contents)) return {{}, err};
  for (const types::ObjectContent& content : contents) {
    for (const types::DynamicProperty& prop : content.PropSet) {
      // Property names are full paths, so the comparison uses "configManager.networkSystem" and
      // not "networkSystem".
      if (prop.Name != path) continue;
      // PartOf gives null for a value of another type. The scan then goes on and, with no other
      // match, ends in the failures below.
      if (const auto* ref = types::PartOf<types::ManagedObjectReference>(prop.Val)) {
        return {*ref, {}};
      }
    }
  }
  // An error of the read itself was returned above as it was. ErrNotSupported from here therefore
  // means that the read succeeded but held no usable reference.
  if (versioned) return {{}, ErrNotSupported};
  return {{}, base::Error::New(r.String() + " " + path + " is nil")};
}

base::Result<HostDatastoreSystem> HostConfigManager::DatastoreSystem(
    const base::Context& ctx) const {
  return Wrap<HostDatastoreSystem>(*this, reference(ctx, "datastoreSystem"));
}

base::Result<HostNetworkSystem> HostConfigManager::NetworkSystem(const base::Context& ctx) const {
  return Wrap<HostNetworkSystem>(*this, reference(ctx, "networkSystem"));
}

base::Result<HostFirewallSystem> HostConfigManager::FirewallSystem(const base::Context& ctx) const {
  return Wrap<HostFirewallSystem>(*this, reference(ctx, "firewallSystem"));
}

base::Result<HostStorageSystem> HostConfigManager::StorageSystem(const base::Context& ctx) const {
  return Wrap<HostStorageSystem>(*this, reference(ctx, "storageSystem"));
}

base::Result<HostVirtualNicManager> HostConfigManager::VirtualNicManager(
    const base::Context& ctx) const {
  return WrapWithHost<HostVirtualNicManager>(*this, reference(ctx, "virtualNicManager"));
}

base::Result<HostDurvSystem> HostConfigManager::DurvSystem(const base::Context& ctx) const {
  return Wrap<HostDurvSystem>(*this, reference(ctx, "durvSystem", true));
}

base::Result<HostDurvInternalSystem> HostConfigManager::DurvInternalSystem(
    const base::Context& ctx) const {
  return Wrap<HostDurvInternalSystem>(*this, reference(ctx, "durvInternalSystem", true));
}

base::Result<HostAccountManager> HostConfigManager::AccountManager(const base::Context& ctx) const {
  auto found = reference(ctx, "accountManager", true);
  // Just this error leads to the fallback. Others, such as a failed read, pass through Wrap to the
  // caller, so a connection problem is not hidden behind the server's account manager.
  if (found.err.Is(ErrNotSupported)) {
    // Hosts that do not list it under their managers still have the one the server names.
    if (!c->ServiceContent.AccountManager) return {{}, ErrNotSupported};
    // Replacing the whole result also clears the error; otherwise Wrap would still return
    // ErrNotSupported.
    found = {*c->ServiceContent.AccountManager, {}};
  }
  return Wrap<HostAccountManager>(*this, std::move(found));
}

base::Result<object::OptionManager> HostConfigManager::OptionManager(
    const base::Context& ctx) const {
  // The member's name differs from the accessor's, so a failure message speaks of
  // "configManager.advancedOption".
  return Wrap<object::OptionManager>(*this, reference(ctx, "advancedOption"));
}

base::Result<HostServiceSystem> HostConfigManager::ServiceSystem(const base::Context& ctx) const {
  return Wrap<HostServiceSystem>(*this, reference(ctx, "serviceSystem"));
}

base::Result<HostCertificateManager> HostConfigManager::CertificateManager(
    const base::Context& ctx) const {
  // The host's reference goes along because the certificate manager reads the SSL thumbprint from
  // the host.
  return WrapWithHost<HostCertificateManager>(*this, reference(ctx, "certificateManager", true));
}

base::Result<HostDateTimeSystem> HostConfigManager::DateTimeSystem(const base::Context& ctx) const {
  return Wrap<HostDateTimeSystem>(*this, reference(ctx, "dateTimeSystem"));
}

}  // namespace peldor::torvane::object
