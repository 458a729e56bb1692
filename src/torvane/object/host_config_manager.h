// The configuration manager of a host ("configManager"): it has no reference of its own, so it
// holds the host's client and reference with an empty inventory path, and looks each of the
// host's manager objects up on demand. Each accessor reads the one property
// "configManager.<member>" of the host and wraps the reference found there on the same client,
// with an empty inventory path. A member the host does not report, or reports as anything but a
// reference, fails with "<host> configManager.<member> is nil"; for the members that only some
// products and versions have (DurvSystem, DurvInternalSystem, AccountManager, CertificateManager)
// it fails with ErrNotSupported instead. AccountManager then falls back to the account manager
// of the client's service content.
#pragma once

#include <string_view>

#include "torvane/object/common.h"
#include "torvane/object/host_certificate_manager.h"
#include "torvane/object/host_network_managers.h"
#include "torvane/object/host_storage_managers.h"
#include "torvane/object/host_system.h"
#include "torvane/object/option_manager.h"

namespace peldor::torvane::object {

struct HostConfigManager : Common {
  using Common::Common;

  base::Result<HostDatastoreSystem> DatastoreSystem(const base::Context& ctx) const;
  base::Result<HostNetworkSystem> NetworkSystem(const base::Context& ctx) const;
  base::Result<HostFirewallSystem> FirewallSystem(const base::Context& ctx) const;
  base::Result<HostStorageSystem> StorageSystem(const base::Context& ctx) const;
  base::Result<HostVirtualNicManager> VirtualNicManager(const base::Context& ctx) const;
  base::Result<HostDurvSystem> DurvSystem(const base::Context& ctx) const;
  base::Result<HostDurvInternalSystem> DurvInternalSystem(const base::Context& ctx) const;
  base::Result<HostAccountManager> AccountManager(const base::Context& ctx) const;
  // The member "advancedOption".
  base::Result<object::OptionManager> OptionManager(const base::Context& ctx) const;
  base::Result<HostServiceSystem> ServiceSystem(const base::Context& ctx) const;
  base::Result<HostCertificateManager> CertificateManager(const base::Context& ctx) const;
  base::Result<HostDateTimeSystem> DateTimeSystem(const base::Context& ctx) const;

 private:
  // The reference in the host's "configManager.<member>"; `versioned` turns the "is nil"
  // failure into ErrNotSupported.
  base::Result<types::ManagedObjectReference> reference(const base::Context& ctx,
                                                        std::string_view member,
                                                        bool versioned = false) const;
};

// The configuration manager of the host `host`.
inline constexpr auto NewHostConfigManager = &New<HostConfigManager>;

}  // namespace peldor::torvane::object
