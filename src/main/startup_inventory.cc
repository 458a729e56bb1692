// The wiring of single sign-on and the management server's inventory: the token service's
// records, the sign-on library, the inventory (a fixed list of hosts or the management server's)
// and its host tracker.
#include <charconv>
#include <chrono>
#include <stdexcept>
#include <string>
#include <tuple>

#include "main/component_configs.h"
#include "main/settings_checks.h"
#include "main/startup_process.h"
#include "slthelper/fixed_inventory.h"
#include "ssolib/ssolib.h"
#include "torvane/sts/internal/unmarshal.h"
#include "util/env_vars.h"

namespace peldor {
namespace {

using namespace std::chrono_literals;

// The management server's service content and login at start-up: a server that accepts the
// connection but never answers would otherwise hold start-up for ever, and a minute is well
// beyond what a healthy server needs.
constexpr std::chrono::seconds kSltLoginTimeout = 60s;

// How the fixed inventory's hosts are reached: the password of "root" from
// PELDOR_FIXED_INVENTORY_PASSWORD (none built in), the web-services port from
// PELDOR_FIXED_INVENTORY_PORT (443 when unset); errors name the variable.
slthelper::FixedInventoryConfig FixedInventorySettings() {
  slthelper::FixedInventoryConfig c;
  c.Password = util::GetEnvVar("PELDOR_FIXED_INVENTORY_PASSWORD");
  const std::string text = util::GetEnvVar("PELDOR_FIXED_INVENTORY_PORT");
  if (text.empty()) return c;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), c.Port);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw std::runtime_error("PELDOR_FIXED_INVENTORY_PORT: \"" + text + "\" is not a number");
  }
  if (base::Error err = CheckPeerPort(c.Port)) {
    throw std::runtime_error("PELDOR_FIXED_INVENTORY_PORT: " + err.Text());
  }
  return c;
}

}  // namespace

void StartupProcess::StartSingleSignOn() {
  // The token service's records join the shared type registry before anything decodes them.
  torvane::sts::internal::RegisterTypes();
  // Init ends the process itself when the address cannot be built, and keeps the address.
  std::ignore = ssolib::Init(*sltsa_);
}

void StartupProcess::StartInventory() {
  if (!config_.FixedInventory.empty()) {
    auto [inv, err] =
        slthelper::NewFixedInventoryWithRealHosts(config_.FixedInventory, FixedInventorySettings());
    if (err) throw std::runtime_error(err.Text());
    inventory_ = {inv, nullptr};
  } else {
    slthelper::Config c = inventoryConfigOf(config_);
    c.Sltsa = sltsa_;
    c.RuntimeEnv = env_;
    c.LoginTimeout = kSltLoginTimeout;
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    inventory_ = slthelper::New(ctx, c);
    cancel();
  }
  steps_.Defer("log out of the management server", [inventory = inventory_.inventory] {
    auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 60s);
    inventory->SltLogout(ctx);
    cancel();
  });
}

void StartupProcess::StartHostTracker() {
  if (!config_.FixedInventory.empty()) {
    hostTracker_ = slthelper::NoopTracker();
    return;
  }
  auto cancel = Background();
  hostTracker_ = slthelper::StartHostTracker(ctx_, inventory_.inventory, action_);
  // The tracker's last pass destroys its collectors on the management server, so it has to
  // end before the inventory logs out: letting go of the tracker joins its task.
  steps_.Defer("stop host tracker", [this, cancel] {
    cancel();
    hostTracker_.reset();
  });
}

}  // namespace peldor
