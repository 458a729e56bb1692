// The inventory's counters, "slthelper.inventory." followed by each one's name. Each is only
// ever incremented by one; safe from any thread.
#pragma once

#include <memory>

#include "introspect/telemetry.h"

namespace peldor::slthelper {

struct inventoryTelemetry {
  // A request met NotAuthenticated and a re-login starts.
  std::shared_ptr<introspect::Counter> sltLoginRetryCount;
  // A SOAP login or its signer failed.
  std::shared_ptr<introspect::Counter> sltLoginErrorCount;
  std::shared_ptr<introspect::Counter> getHostsErrorCount;
  // A host was skipped for its version.
  std::shared_ptr<introspect::Counter> unsupportedHostsCount;
  // A host service ticket could not be acquired.
  std::shared_ptr<introspect::Counter> hostAuthTicketErrorCount;
  std::shared_ptr<introspect::Counter> getDvssInfoErrorCount;
  std::shared_ptr<introspect::Counter> getVmsInfoErrorCount;
  std::shared_ptr<introspect::Counter> getVmsofHostsErrorCount;
  // The discovery agent gave no host token.
  std::shared_ptr<introspect::Counter> hostAuthTokenErrorCount;
  // The discovery agent gave no SAML token for the SOAP login.
  std::shared_ptr<introspect::Counter> getSltSAMLTokenErrorCount;
  // GetSLTSessionCookie found no client or no cookie jar.
  std::shared_ptr<introspect::Counter> invalidSltSessionCookieCount;
};

// The eleven counters, created on first use and shared with every other user of their names.
std::shared_ptr<inventoryTelemetry> newInventoryTelemetry();

}  // namespace peldor::slthelper
