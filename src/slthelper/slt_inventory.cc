/*
 * Implements the inventory interface as a thin layer over one logged-in connection. Most calls
 * pass the shared client, and where needed the telemetry, to a free function and return its result
 * unchanged. Two differ: host credentials come from the function given at construction, and the
 * server's UUID is read from data the connection already holds. Nothing is cached here, so
 * repeated calls repeat the work.
 */
#include "slthelper/slt_inventory.h"

#include "slthelper/inventory_reads.h"

namespace peldor::slthelper {

// The slthelper:: prefix is needed here and in the methods like it: inside the class, the plain
// name would find the member itself and hide the free function that takes the client.
base::Result<std::map<pcommon::RsrcId, Dvs>> sltInventoryImpl::GetDvssInfo(
    const base::Context& ctx, const std::vector<pcommon::RsrcId>& dvsIds) {
  return slthelper::GetDvssInfo(ctx, *client, *tele, dvsIds);
}

// Calls the stored function without checking it, so the constructor must be given a callable one;
// an empty std::function would throw here.
base::Result<std::string> sltInventoryImpl::GetHostAuthInfo(const base::Context& ctx,
                                                            std::string_view hostId,
                                                            std::string_view hostName,
                                                            std::string_view roleName) {
  return fnGetHostAuthInfo(ctx, hostId, hostName, roleName);
}

base::Result<std::optional<Host>> sltInventoryImpl::GetHostByDNS(const base::Context& ctx,
                                                                 std::string_view dnsName) {
  return slthelper::GetHostByDNS(ctx, *client, *tele, dnsName);
}

base::Result<std::optional<Host>> sltInventoryImpl::GetHostByID(const base::Context& ctx,
                                                                std::string_view hostId) {
  return slthelper::GetHostByID(ctx, *client, *tele, hostId);
}

base::Result<std::optional<Host>> sltInventoryImpl::GetHostByIP(const base::Context& ctx,
                                                                std::string_view ip) {
  return slthelper::GetHostByIP(ctx, *client, *tele, ip);
}

base::Result<std::int64_t> sltInventoryImpl::GetHostUptime(const base::Context& ctx,
                                                           std::string_view hostId) {
  return slthelper::GetHostUptime(ctx, *client, hostId);
}

base::Result<std::vector<Host>> sltInventoryImpl::GetHosts(const base::Context& ctx) {
  return slthelper::GetHosts(ctx, *client, *tele);
}

// The free function has a different name from the member, so no prefix is needed.
std::string sltInventoryImpl::GetSLTSessionCookie() { return getCookie(client.get(), *tele); }

// Ignores the context, as nothing is sent. The value stays that of the service content held by the
// client.
std::string sltInventoryImpl::GetSltUUID(const base::Context&) {
  return client->Client->Client_->ServiceContent.About.InstanceUuid;
}

base::Result<std::map<pcommon::RsrcId, Vm>> sltInventoryImpl::GetVmsInfo(
    const base::Context& ctx, const std::vector<pcommon::RsrcId>& vmIds) {
  return slthelper::GetVmsInfo(ctx, *client, *tele, vmIds);
}

base::Result<std::map<pcommon::RsrcId, pcommon::RsrcIdSet>> sltInventoryImpl::GetVmsOfHosts(
    const base::Context& ctx, const std::vector<pcommon::RsrcId>& hostIds) {
  return slthelper::GetVmsOfHosts(ctx, *client, *tele, hostIds);
}

base::Result<bool> sltInventoryImpl::IsHostAvailable(const base::Context& ctx,
                                                     std::string_view hostId) {
  return slthelper::IsHostAvailable(ctx, *client, hostId);
}

// Returns nothing, so callers cannot learn from this call whether the logout succeeded.
void sltInventoryImpl::SltLogout(const base::Context& ctx) { logout(ctx, *client); }

}  // namespace peldor::slthelper
