/*
 * Checks that the factory fills the whole record and that every counter reports the name expected
 * for its field. It collects the names in one pass and compares them as a list, so a counter
 * assigned to the wrong field shows up as a name out of place.
 */
#include "slthelper/inventory_telemetry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace peldor::slthelper {
namespace {

TEST(InventoryTelemetryTest, ElevenCountersUnderTheInventoryPrefix) {
  std::shared_ptr<inventoryTelemetry> t = newInventoryTelemetry();
  std::vector<std::string> names;
  for (const auto& counter :
       {t->sltLoginRetryCount, t->sltLoginErrorCount, t->getHostsErrorCount,
        t->unsupportedHostsCount, t->hostAuthTicketErrorCount, t->getDvssInfoErrorCount,
        t->getVmsInfoErrorCount, t->getVmsofHostsErrorCount, t->hostAuthTokenErrorCount,
        t->getSltSAMLTokenErrorCount, t->invalidSltSessionCookieCount}) {
    // Stops the test on an empty pointer, since the next line dereferences it.
    ASSERT_NE(counter, nullptr);
    names.push_back(counter->GetName());
  }
  // Reported names differ from requested ones: dots become colons and dashes become underscores,
  // so "slthelper.inventory.get-hosts-error-count" is read back as the third entry here.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "slthelper:inventory:slt_login_retry_count",
                       "slthelper:inventory:slt_login_error_count",
                       "slthelper:inventory:get_hosts_error_count",
                       "slthelper:inventory:unsupported_hosts_count",
                       "slthelper:inventory:host_auth_ticket_error_count",
                       "slthelper:inventory:get_DVSs_info_error_count",
                       "slthelper:inventory:get_VMs_info_error_count",
                       "slthelper:inventory:get_VMs_of_hosts_error_count",
                       "slthelper:inventory:host_auth_token_error_count",
                       "slthelper:inventory:get_Slt_SAML_token_error_count",
                       "slthelper:inventory:invalid_slt_session_cookie_count",
                   }));
  // A second set shares the metrics.
  EXPECT_EQ(newInventoryTelemetry()->getHostsErrorCount->GetName(), names[2]);
}

}  // namespace
}  // namespace peldor::slthelper
