/*
 * Fills the inventory's counter record from the telemetry registry, one lookup per field, so that
 * the rest of the code can increment through the pointers without handling names.
 */
#include "slthelper/inventory_telemetry.h"

#include <string>
#include <string_view>

namespace peldor::slthelper {
namespace {

std::shared_ptr<introspect::Counter> Counter(std::string_view name) {
  // The explicit string is needed because a literal and a string_view cannot be joined with +
  // before C++26.
  return introspect::GetOrCreateTelemetryCounter("slthelper.inventory." + std::string(name));
}

}  // namespace

std::shared_ptr<inventoryTelemetry> newInventoryTelemetry() {
  auto t = std::make_shared<inventoryTelemetry>();
  t->sltLoginRetryCount = Counter("slt-login-retry-count");
  t->sltLoginErrorCount = Counter("slt-login-error-count");
  t->getHostsErrorCount = Counter("get-hosts-error-count");
  t->unsupportedHostsCount = Counter("unsupported-hosts-count");
  t->hostAuthTicketErrorCount = Counter("host-auth-ticket-error-count");
  // The capitals in this name and the ones like it survive into the reported metric name.
  t->getDvssInfoErrorCount = Counter("get-DVSs-info-error-count");
  t->getVmsInfoErrorCount = Counter("get-VMs-info-error-count");
  t->getVmsofHostsErrorCount = Counter("get-VMs-of-hosts-error-count");
  t->hostAuthTokenErrorCount = Counter("host-auth-token-error-count");
  t->getSltSAMLTokenErrorCount = Counter("get-Slt-SAML-token-error-count");
  t->invalidSltSessionCookieCount = Counter("invalid-slt-session-cookie-count");
  return t;
}

}  // namespace peldor::slthelper
